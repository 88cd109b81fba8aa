#include "driver/start_up.h"

#include "diagnostics/termination.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "session/run_record.h"

namespace mendex {

std::string AskPatchFileName(Platform& platform) {
  Console& console = platform.console;
  console.EndLine();
  std::string name;
  do {
    console.PrintLine("Enter the name of the data file which contains the patch information");
    name = console.ReadLine("provided by Quorrel Publishing: ");
    console.EndLine();
  } while (name.empty());
  console.PrintLine("For future reference, you can also place the name of the patch file on");
  console.PrintLine("the command line itself (for example, to start up the patch program using");
  console.Print("patch file '");
  console.Print(name);
  console.Print("', issue the command 'MENDEX ");
  console.Print(name);
  console.PrintLine("' at the");
  console.PrintLine("DOS prompt.");
  console.EndLine();
  return name;
}

void StartUp(PatchSession& session, Platform& platform, std::string_view command_tail) {
  Console& console = platform.console;
  session.ProgramVersion = std::string(kProgramVersion);
  console.ClearScreen();
  console.Print("Korvex Patch Program Version ");
  console.Print(session.ProgramVersion);
  console.EndLine();

  // Only blanks at the start go; tabs, trailing blanks and further words stay in the name.
  const std::size_t start = command_tail.find_first_not_of(' ');
  std::string name(start == std::string_view::npos ? "" : command_tail.substr(start));
  if (name.empty()) name = AskPatchFileName(platform);
  session.PatchFileName = UpperCased(name);
  console.EndLine();

  if (!platform.files.Probe(kPatchFile, session.PatchFileName)) {
    console.Print("The patch file ");
    console.Print(session.PatchFileName, Console::Source::kOutside);
    console.PrintLine(" does not exist in the current directory!");
    console.PrintLine("You must place it there if it is to be used.");
    TerminateRun(platform);
  }
  // The record that a run keeps in the folder is no patch file, whatever the name it is given.
  const std::string& name_typed = session.PatchFileName;
  if (IsRecordName(name_typed.substr(name_typed.find_last_of('/') + 1))) {
    const System::NameStatus record = platform.system.StatusOf(kRecordName);
    if (record.kind == System::NameStatus::Kind::kRegular &&
        record.identity == platform.files.Identity(kPatchFile)) {
      Fail(kAccessDenied, name_typed, "this is mendex's record of a run, not a patch file");
    }
  }
}

}  // namespace mendex
