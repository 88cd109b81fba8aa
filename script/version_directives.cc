// The V and C lines, with which a patch file guards itself before it changes anything.
#include "diagnostics/termination.h"
#include "script/directives.h"
#include "script/yes_no_question.h"

namespace mendex {

void RunVersionLine(const PatchSession& session, Platform& platform, std::string_view operand) {
  if (operand == session.ProgramVersion) return;  // compared as text: 1.10 is not 1.1
  Console& console = platform.console;
  console.PrintLine("Patch program version mismatch!  Your patch data is designed to be used");
  console.Print("with MENDEX version ");
  console.Print(operand, Console::Source::kOutside);
  console.Print(" but you are using version ");
  console.Print(session.ProgramVersion);
  console.PrintLine(".");
  console.PrintLine("You need to get the correct version of the MENDEX program from Quorrel");
  console.PrintLine("Publishing before you can make this patch.");
  TerminateRun(platform);
}

void RunCompatibilityLine(Platform& platform, std::string_view operand) {
  Console& console = platform.console;
  console.PrintLine("This patch file is designed to make changes to the following Korvex");
  console.Print("version(s) only: ");
  console.Print(operand, Console::Source::kOutside);
  console.PrintLine(".");
  console.EndLine();
  console.PrintLine("If you do not have one of these versions, you need to get a different patch");
  console.PrintLine("data file from Quorrel Publishing and use it instead.");
  console.EndLine();
  if (AskYesNo(console, "Do you wish to continue using this patch file (Y/N)") == 'N') {
    TerminateRun(platform);
  }
}

}  // namespace mendex
