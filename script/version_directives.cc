// The V line, with which a patch file guards itself before it changes anything. (The C line
// only shows the versions it names and asks: the dispatcher hands it to the run.)
#include "diagnostics/outcome.h"
#include "script/directives.h"

namespace mendex {

void RunVersionLine(const PatchSession& session, std::string_view operand) {
  if (operand == session.ProgramVersion) return;  // compared as text: 1.10 is not 1.1
  Refuse(session, Refusal::kVersionMismatch, {}, std::string(operand));
}

}  // namespace mendex
