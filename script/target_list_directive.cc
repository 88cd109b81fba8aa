// The X line: the target EXE files, which of them are present, and their signature.
#include <string>
#include <vector>

#include "diagnostics/outcome.h"
#include "engine/signature.h"
#include "script/directives.h"
#include "script/extension_rule.h"

namespace mendex {
namespace {

// The operand split at every comma; empty names stand where nothing is between two commas.
std::vector<std::string_view> SplitAtCommas(std::string_view operand) {
  std::vector<std::string_view> names;
  for (;;) {
    const std::size_t comma = operand.find(',');
    names.push_back(operand.substr(0, comma));
    if (comma == std::string_view::npos) return names;
    operand.remove_prefix(comma + 1);
  }
}

// Probes `target`: a missing or empty file is not present, and nothing is left behind for it.
// A present file must hold the signature, if one is declared; which file it is, is kept, for
// the P line to open no other under its name.
bool ProbeTarget(const PatchSession& session, RunFiles& files, Target& target) {
  if (!files.ProbeTarget(target.Name)) return false;
  FileTable& table = files.table();
  target.Identity = table.Identity(kProbeFile);
  if (!session.SearchText.empty()) VerifySignature(session, table, kProbeFile, target.Name);
  table.Close(kProbeFile);
  return true;
}

}  // namespace

bool RunTargetListLine(PatchSession& session, RunFiles& files, std::string_view operand) {
  if (operand.empty()) RaiseMissingPart(session, "the names of the target files");
  const std::vector<std::string_view> names = SplitAtCommas(operand);
  session.Targets.Allocate(FitInt16(static_cast<long long>(names.size())));  // a second X fails
  int present_count = 0;
  for (int i = 1; i <= session.TargetCount(); ++i) {
    Target& target = session.Targets.At(i);
    target.Name = WithExeExtension(names[static_cast<std::size_t>(i - 1)]);
    target.Present = ProbeTarget(session, files, target);
    if (target.Present) ++present_count;
  }
  if (present_count == 0) Refuse(session, Refusal::kNoTargetPresent);
  return present_count == session.TargetCount();
}

}  // namespace mendex
