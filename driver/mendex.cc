#include "driver/mendex.h"

#include <new>

#include "diagnostics/termination.h"
#include "driver/command_line.h"
#include "driver/run_loop.h"
#include "driver/start_up.h"
#include "driver/usage.h"
#include "platform/failure.h"
#include "platform/memory_system.h"
#include "platform/platform.h"
#include "platform/run_end.h"
#include "platform/split_system.h"
#include "platform/terminal_text.h"
#include "session/patch_session.h"

namespace mendex {
namespace {

const std::vector<OptionRule> kOptions = {
    {'h', "help", false},    {'V', "version", false}, {'y', "yes", false},
    {'n', "dry-run", false}, {'v', "verbose", false}, {'b', "backup", false},
};

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) joined += (i > 0 ? " " : "") + words[i];
  return joined;
}

}  // namespace

int RunMendexCommand(System& system, const std::vector<std::string>& arguments) {
  CommandLine line;
  try {
    line = ParseCommandLine(arguments, kOptions, /*options_first=*/true);
  } catch (const UsageError& error) {
    system.WriteError("mendex: " + ShownOn(system, Stream::kError, error.message) +
                      "\nTry 'mendex --help' for more information.\n");
    return kExitUsage;
  }
  if (line.Has("help") || line.Has("version")) {
    Platform platform(system);
    try {
      ShowUsageOrVersion(platform, line.Has("help"));
      return kExitComplete;
    } catch (const PlatformFailure&) {
      return kExitPatchDataError;  // the text could not be written
    }
  }

  PatchSession session;
  session.Options.AnswerYes = line.Has("yes");
  session.Options.Verbose = line.Has("verbose");
  session.Options.Backup = line.Has("backup");
  const std::string command_tail = Joined(line.operands);
  if (!line.Has("dry-run")) return RunMendex(system, command_tail, session);

  // The whole run, with the files read from the disk and every change held in memory.
  MemorySystem files(&system);
  SplitSystem dry_run(system, files);
  const int status = RunMendex(dry_run, command_tail, session);
  system.WriteError("mendex: --dry-run: nothing was written, created or deleted\n");
  return status;
}

int RunMendex(System& system, std::string_view command_tail) {
  PatchSession session;
  return RunMendex(system, command_tail, session);
}

int RunMendex(System& system, std::string_view command_tail, PatchSession& session) {
  Platform platform(system);
  if (session.Options.AnswerYes) platform.console.AnswerQuestionsYes();
  RunRecord record(
      system, [&] { return DigestOfFile(system, platform.files.Handle(kPatchFile)); },
      [&](const std::string& note) { platform.console.WriteErrorLine("mendex: " + note); });
  session.Record = &record;
  struct Forget {
    PatchSession& session;
    ~Forget() { session.Record = nullptr; }  // the record goes with the run
  } forget{session};
  try {
    // The run-wide error trap: armed before the first statement, it turns any failed platform
    // operation into a numbered patch data error.
    try {
      StartUp(session, platform, command_tail);
      RunPatchSequence(session, platform);
      return kExitComplete;
    } catch (const PlatformFailure& failure) {
      EnterErrorTrap(session, platform, failure);
    } catch (const std::bad_alloc&) {
      EnterErrorTrap(session, platform, PlatformFailure{kOutOfMemory, {}, {}});
    }
  } catch (const RunEnded& end) {
    // Every file is closed by now: what the run wrote is on the disk, unless that failed.
    if (platform.files.LeftWritesUnflushed()) record.LeftBlockCut();
    record.Finish(false);
    return end.exit_status;
  }
}

}  // namespace mendex
