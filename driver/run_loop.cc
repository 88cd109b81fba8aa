#include "driver/run_loop.h"

#include "engine/apply_block.h"
#include "script/line_dispatcher.h"

namespace mendex {
namespace {

// The start values of the run: no block pending, no file selected, no signature. The target
// list and the byte lists are still untouched from program start.
void SetStartValues(PatchSession& session) {
  ClearPendingBlock(session);
  session.SelectedFileCount = 0;
  session.FirstTargetName.clear();
  session.SecondTargetName.clear();
  session.FirstTargetPresent = 0;
  session.SecondTargetPresent = 0;
  session.SearchText.clear();
}

}  // namespace

void RunPatchSequence(PatchSession& session, Platform& platform) {
  FileTable& files = platform.files;
  Console& console = platform.console;
  files.CloseAll();
  files.OpenLines(kPatchFile, session.PatchFileName);
  SetStartValues(session);
  console.Print("Beginning patch sequence using patch file ");
  console.Print(session.PatchFileName, Console::Source::kOutside);
  console.Print(".");
  console.EndLine();
  console.EndLine();

  for (;;) {
    files.ReadLine(kPatchFile, session.CurrentLine);
    session.CurrentLineNumber = files.LineNumber(kPatchFile);
    LineDispatcher(session, platform);
    if (files.AtEnd(kPatchFile)) {
      if (session.PendingCommand == "S") ApplyPendingBlock(session, platform);
      break;
    }
    if (session.CurrentLine == std::string_view("END")) break;
  }

  if (session.CurrentLine != std::string_view("END")) {
    console.PrintLine("Warning: Patch sequence was not terminated with an END command.");
  }
  files.CloseAll();  // every write has reached the disk before completion is reported
  files.RequireWrittenFilesUnderTheirNames();
  if (session.Record != nullptr) session.Record->Finish(true);
  console.EndLine();
  console.PrintLine("Patch sequence complete.");
  console.EndLine();
  console.Flush();
}

}  // namespace mendex
