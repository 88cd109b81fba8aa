#include "diagnostics/termination.h"

#include <new>
#include <string>

#include "diagnostics/error_meaning.h"
#include "platform/code_page.h"
#include "platform/failure.h"

namespace mendex {

void TerminateRun(Platform& platform, ExitStatus status, int error_number) {
  platform.console.EndLine();
  platform.console.Print("Program terminated.");
  platform.console.EndLine();
  platform.files.CloseAll();
  platform.console.Flush();
  throw RunEnded{status, error_number};
}

void SupportHint(Platform& platform, ExitStatus status, int error_number) {
  Console& console = platform.console;
  console.EndLine();
  console.PrintLine("Make sure that you have entered all of the patch data correctly.  If so,");
  console.PrintLine("contact Technical Support at Quorrel Publishing for more information.");
  TerminateRun(platform, status, error_number);
}

namespace {

// Where in the patch file the run has got to, "FIX.PAT:12", or nothing before its first line.
std::string PatchFilePlace(const PatchSession& session, Int32 line) {
  if (line <= 0) return {};
  return session.PatchFileName + ":" + std::to_string(line);
}

// Tells the cause of error `number` on one line of standard error: "mendex: PLACE: error N:
// REASON".
void TellCause(Platform& platform, const std::string& place, int number,
               const std::string& reason) {
  Console& console = platform.console;
  std::string cause = "mendex: ";
  if (!place.empty()) cause += console.ForError(place) + ": ";
  console.WriteErrorLine(cause + "error " + std::to_string(number) + ": " + reason);
}

}  // namespace

void PatchDataError(const PatchSession& session, Platform& platform, Int16 code) {
  Console& console = platform.console;
  if (code >= kMissingOperandPart) {
    // The errors found when a block is applied are the block's: its S line is the place.
    const bool of_the_block = code >= kNoBlockBytes && code <= kChecksumMismatch;
    TellCause(
        platform,
        PatchFilePlace(session, of_the_block ? session.BlockLineNumber : session.CurrentLineNumber),
        code, MeaningOf(code));
  }
  console.Print("Patch data error");
  console.PrintNumber(code);
  console.Print("has occurred");
  if (code == kMissingOperandPart) {
    console.Print(" in: ");
    console.Print(UpperCased(session.CurrentLine), Console::Source::kOutside);
  } else {
    console.Print("!");
  }
  console.EndLine();
  SupportHint(platform, kExitPatchDataError, code);
}

void EnterErrorTrap(const PatchSession& session, Platform& platform,
                    const PlatformFailure& failure) {
  const int failure_number = failure.number;
  TellCause(
      platform,
      failure.file.empty() ? PatchFilePlace(session, session.CurrentLineNumber) : failure.file,
      failure_number, failure.reason.empty() ? MeaningOf(failure_number) : failure.reason);
  int further_failure = 0;
  // The report runs on behalf of the trap, which is entered at most once: a failure inside it
  // is caught here, and only to end the program with the fatal message.
  try {
    PatchDataError(session, platform, static_cast<Int16>(failure_number));
  } catch (const PlatformFailure& further) {
    further_failure = further.number;
  } catch (const std::bad_alloc&) {
    further_failure = kOutOfMemory;
  }
  // What the report got out is shown, if the console can still show it.
  try {
    platform.console.Flush();
  } catch (const PlatformFailure&) {
  }
  platform.system.WriteError("mendex: fatal error " + std::to_string(further_failure) +
                             " while reporting error " + std::to_string(failure_number) + "\n");
  throw RunEnded{kExitPatchDataError, failure_number};
}

}  // namespace mendex
