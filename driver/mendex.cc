#include "driver/mendex.h"

#include <new>
#include <optional>
#include <utility>

#include "diagnostics/outcome.h"
#include "driver/command_line.h"
#include "driver/console_presenter.h"
#include "driver/end_words.h"
#include "driver/run_loop.h"
#include "driver/start_up.h"
#include "driver/usage.h"
#include "io/memory_system.h"
#include "io/terminal_text.h"
#include "platform/failure.h"
#include "platform/path_names.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {
namespace {

const std::vector<OptionRule> kOptions = {
    {'h', "help", false},     {'V', "version", false},      {'y', "yes", false},
    {'n', "dry-run", false},  {'v', "verbose", false},      {'b', "backup", false},
    {'C', "directory", true}, {0, "all-or-nothing", false},
};

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) joined += (i > 0 ? " " : "") + words[i];
  return joined;
}

// The run's options from the command line; the words after the first one that look like
// options are kept, for the hint where no file has the name they are part of.
RunOptions OptionsOf(const CommandLine& line) {
  RunOptions options;
  options.AnswerYes = line.Has("yes");
  options.Verbose = line.Has("verbose");
  options.Backup = line.Has("backup");
  options.DryRun = line.Has("dry-run");
  options.AllOrNothing = line.Has("all-or-nothing");
  for (std::size_t i = 1; i < line.operands.size(); ++i) {
    const std::string& word = line.operands[i];
    if (word.size() > 1 && word[0] == '-') options.WordsLikeOptions.push_back(word);
  }
  return options;
}

// Enters the folders of every -C, in order; false, and told, where one cannot be entered.
bool EnterFolders(Host host, const CommandLine& line) {
  for (const CommandLine::Option& option : line.options) {
    if (option.name != "directory") continue;
    try {
      host.files.EnterFolder(option.value);
    } catch (const PlatformFailure& failure) {
      host.streams.WriteError("mendex: -C " +
                              ShownOn(host.streams, Stream::kError, option.value, ShownAs::kName) +
                              ": cannot enter the folder: " + WordsOf(failure) + "\n");
      return false;
    }
  }
  return true;
}

// Whether the folder `folder` is the current one, whatever path names it; false where either
// cannot be looked at.
bool IsTheCurrentFolder(Files& files, const std::string& folder) {
  try {
    const Files::NameStatus there = files.StatusOf(folder);
    const Files::NameStatus here = files.StatusOf(".");
    return there.kind == here.kind && there.identity == here.identity;
  } catch (const PlatformFailure&) {
    return false;
  }
}

// A patch file dropped onto the program in Explorer: a window of its own, started in the
// user's folder, not the patch file's. The run goes in the folder of the patch file, beside
// which the EXE files stand, and the patch file is named there; the folder is kept in `options`,
// to be told. From a Command Prompt, PowerShell or a script (no window of its own), or with -C,
// the current folder is the user's choice, and `tail` is returned as it is.
std::string RunWhereTheDroppedFileIs(Host host, const std::string& tail, RunOptions& options) {
  const std::string folder(FolderPartOf(tail));
  if (folder.empty() || !host.streams.HasWindowOfItsOwn() ||
      IsTheCurrentFolder(host.files, folder)) {
    return tail;
  }
  try {
    host.files.EnterFolder(folder);
  } catch (const PlatformFailure&) {
    return tail;  // where it cannot be entered, the run tells of the patch file as it is
  }
  options.FolderOfDroppedFile = folder;
  return std::string(LastComponentOf(tail));
}

// `names`, one after the other, as standard error shows them.
std::string NameList(Streams& streams, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return ShownOn(streams, Stream::kError, list, ShownAs::kName);
}

// What a run that held its changes, and did not complete, left on the disk.
void TellWhatWasWritten(Streams& streams, const HeldChanges& held) {
  if (held.Committed()) {
    // What failed came after every change was on the disk: the transcript's last lines.
    streams.WriteError("mendex: --all-or-nothing: every change was written, each file whole" +
                       (held.Written().empty() ? "" : ": " + NameList(streams, held.Written())) +
                       "\n");
  } else if (held.LeftChanges()) {
    streams.WriteError(
        "mendex: --all-or-nothing: the changes could not all be put back after a failed write: "
        "the next run of the patch file finishes them\n");
  } else if (held.CopiesMade().empty()) {
    streams.WriteError("mendex: --all-or-nothing: the run did not complete: nothing was written\n");
  } else {
    streams.WriteError(
        "mendex: --all-or-nothing: the run did not complete: no file was changed; "
        "the copies -b made stay: " +
        NameList(streams, held.CopiesMade()) + "\n");
  }
}

// The usage or the version could not be written: why, in the words a run's failure gets.
void TellOutputFailure(Streams& streams, const PlatformFailure& failure) {
  const std::string place = failure.file.empty() ? kStandardOutput : failure.file;
  streams.WriteError("mendex: " + place + ": error " + std::to_string(failure.number) + ": " +
                     WordsOf(failure) + "\n");
}

// The whole run, with the files read from the disk and every change held in memory: written
// never (a dry run), or once the run has completed (all or nothing).
int RunHeld(Host host, const std::string& command_tail, PatchSession& session) {
  MemoryFiles files(&host.files);
  const Host held_run{host.streams, host.signals, files};
  if (session.Options.DryRun) {
    const int status = RunMendex(held_run, command_tail, session);
    host.streams.WriteError("mendex: --dry-run: nothing was written, created or deleted\n");
    return status;
  }
  HeldChanges held(host, files, session.Options.Backup, [&](const std::string& note) {
    host.streams.WriteError(
        "mendex: " + ShownOn(host.streams, Stream::kError, note, ShownAs::kName) + "\n");
  });
  const int status = RunMendex(held_run, command_tail, session, &held);
  if (status != kExitComplete) TellWhatWasWritten(host.streams, held);
  return status;
}

}  // namespace

int RunMendexCommand(Host host, const std::vector<std::string>& arguments) {
  CommandLine line;
  try {
    line = ParseCommandLine(arguments, kOptions, /*options_first=*/true);
  } catch (const UsageError& error) {
    host.streams.WriteError(
        "mendex: " + ShownOn(host.streams, Stream::kError, error.message, ShownAs::kName) +
        "\nTry 'mendex --help' for more information.\n");
    return kExitUsage;
  }
  if (line.Has("help") || line.Has("version")) {
    Console console(host.streams);
    try {
      ShowUsageOrVersion(console, line.Has("help"));
      return kExitComplete;
    } catch (const PlatformFailure& failure) {
      TellOutputFailure(host.streams, failure);
      return kExitPatchDataError;  // the text could not be written
    }
  }
  if (!EnterFolders(host, line)) return kExitUsage;
  PatchSession session;
  session.Options = OptionsOf(line);
  std::string command_tail = Joined(line.operands);
  if (!line.Has("directory")) {
    command_tail = RunWhereTheDroppedFileIs(host, command_tail, session.Options);
  }
  if (session.Options.DryRun || session.Options.AllOrNothing) {
    return RunHeld(host, command_tail, session);
  }
  return RunMendex(host, command_tail, session);
}

int RunMendex(Host host, std::string_view command_tail) {
  PatchSession session;
  return RunMendex(host, command_tail, session);
}

namespace {

// The run has ended at `end`: the console shows it, the files are closed, and the record of the
// run is finished. A failure of the system while that is done is the run's next end, through
// the run-wide error trap, which is entered at most once: a failure while the trap's own end
// is shown ends the program with a short fatal message.
int EndTheRun(PatchSession& session, RunFiles& files, ConsolePresenter& presenter, RunEnd end) {
  // A block past the end of its file is a failed read, as any failure of the system.
  bool trapped =
      end.kind == RunEnd::Kind::kPlatformFailure || end.kind == RunEnd::Kind::kPastTheEnd;
  for (;;) {
    std::optional<RunEnd> further = EndMetBy(session, [&] {
      presenter.ShowEnd(session, end);
      files.table().CloseAll();
      presenter.console().Flush();
    });
    if (!further) break;
    if (trapped) {
      presenter.ShowFatal(further->number, end.number);
      break;
    }
    trapped = true;
    end = std::move(*further);
  }
  files.FinishRecord(false);
  return trapped ? kExitPatchDataError : end.exit_status();
}

}  // namespace

int RunMendex(Host host, std::string_view command_tail, PatchSession& session, HeldChanges* held) {
  ConsolePresenter presenter(host.streams, session.Options);
  RunFiles files(host, [&](const std::string& note) { presenter.Tell(note); });
  if (held != nullptr) {
    files.HoldChanges(*held);  // the copies of -b are made as the changes reach the disk
  } else if (session.Options.Backup) {
    files.KeepCopies();
  }
  // The run-wide error trap: armed before the first statement, it turns any failed platform
  // operation into a numbered patch data error.
  std::optional<RunEnd> end = EndMetBy(session, [&] {
    StartUp(session, files, presenter, command_tail);
    RunPatchSequence(session, files, presenter);
  });
  if (!end) return kExitComplete;
  return EndTheRun(session, files, presenter, std::move(*end));
}

}  // namespace mendex
