/*
 * Turns the events and the end of a run into text on two outputs: the transcript, through the
 * Console, and notes, -v lines and causes on standard error. The questions return the user's
 * answer to the run, which decides what follows. When a run ends early, ShowEnd tells what the
 * last block did, then the cause, then the report and the closing line. Complete sets a flag that
 * TellCause reads later, so that output lost after a completed run is not told as a failed run.
 * Text that is not the program's own is given a Source for the transcript or passes through
 * ForError for standard error.
 */
#include "driver/console_presenter.h"

#include <string>

#include "driver/end_words.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/failure_reasons.h"

namespace mendex {
namespace {

using Source = Console::Source;

// The first field of a typed line: after leading blanks and tabs, either the text between a
// double quote and the next one (or the end), or the text up to the first comma.
std::string_view FirstField(std::string_view typed) {
  // Examples: "  yes, please" gives "yes", "\"a,b\" c" gives "a,b", and a line of blanks gives an
  // empty field. Blanks after an unquoted field stay in it.
  const std::size_t start = typed.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  typed.remove_prefix(start);
  if (typed[0] == '"') {
    typed.remove_prefix(1);
    // With no closing quote find returns npos, and substr then gives all the rest.
    return typed.substr(0, typed.find('"'));
  }
  return typed.substr(0, typed.find(','));
}

// The names of the X line, or only those not present: ", " between, "." after.
std::string NameList(const PatchSession& session, bool missing_only) {
  // With A.EXE present and B.EXE and C.EXE missing, the full list is "A.EXE, B.EXE, C.EXE." and
  // the missing one "B.EXE, C.EXE.". With no name to list the result is a lone ".".
  std::string list;
  // Targets are numbered from 1 up to and including TargetCount().
  for (int i = 1; i <= session.TargetCount(); ++i) {
    const Target& target = session.Targets.At(i);
    if (missing_only && target.Present) continue;
    if (!list.empty()) list += ", ";
    list += target.Name;
  }
  return list + ".";
}

// Where in the patch file an end is, "FIX.PAT:12", or nothing before its first line.
std::string PatchFilePlace(const PatchSession& session, Int32 line) {
  if (line <= 0) return {};
  return session.PatchFileTyped + ":" + std::to_string(line);
}

// How the writes of a run reach the files: at once, never (a dry run), or once it completes.
enum class Writes { kNow, kNever, kAtTheEnd };

Writes WritesOf(const RunOptions& options) {
  // Tested first, so a dry run stays one even when AllOrNothing is set as well.
  if (options.DryRun) return Writes::kNever;
  return options.AllOrNothing ? Writes::kAtTheEnd : Writes::kNow;
}

// What the -v line says a block did to a file.
const char* DoneTo(FileOutcome::Kind kind, Writes writes) {
  // Only kWritten and kFinished depend on `writes`, as the other kinds put nothing into the file.
  // kFailed leaves the switch for the return at the end.
  switch (kind) {
    case FileOutcome::Kind::kWritten:
      return writes == Writes::kNow     ? "written"
             : writes == Writes::kNever ? "would write"
                                        : "to be written once the run completes";
    case FileOutcome::Kind::kFinished:
      return writes == Writes::kNow     ? "finished"
             : writes == Writes::kNever ? "would finish"
                                        : "to be finished once the run completes";
    case FileOutcome::Kind::kAlreadyPresent:
      return "already present";
    case FileOutcome::Kind::kOnlyChecked:
      return "old bytes checked, nothing to write";
    case FileOutcome::Kind::kNothingToWrite:
      return "nothing to write";
    case FileOutcome::Kind::kRefused:
      return "refused: not the expected build";
    case FileOutcome::Kind::kNotPresent:
    case FileOutcome::Kind::kNotListed:
      return PassedOverWords(kind);
    case FileOutcome::Kind::kFailed:
      break;
  }
  return "failed";
}

}  // namespace

// Both arguments are kept by reference, so the streams and the options must outlive the presenter.
ConsolePresenter::ConsolePresenter(Streams& streams, const RunOptions& options)
    : streams_(streams), console_(streams), options_(options) {
  // Set on the console once, so the methods that ask questions need no case of their own for it.
  if (options_.AnswerYes) console_.AnswerQuestionsYes();
}

void ConsolePresenter::ShowBanner(std::string_view version) {
  // Comes before all other output, or the line about the folder would be wiped from the screen.
  console_.ClearScreen();
  if (!options_.FolderOfDroppedFile.empty()) {
    // One piece, which wraps at column 80 as a long path must, with the folder's name shown
    // safely (the words before it are plain ASCII, shown as they are either way).
    console_.PrintLine("Running in the folder of the patch file: " + options_.FolderOfDroppedFile,
                       Console::Source::kOutside);
  }
  console_.Print("Korvex Patch Program Version ");
  console_.Print(version);
  console_.EndLine();
}

std::string ConsolePresenter::AskPatchFileName() {
  console_.EndLine();
  std::string name;
  // An empty answer repeats the question, so the name returned has at least one character.
  do {
    console_.PrintLine("Enter the name of the data file which contains the patch information");
    // The second half of the sentence is the prompt itself, so the name is typed right after it.
    name = console_.ReadLine("provided by Quorrel Publishing: ");
    console_.EndLine();
  } while (name.empty());
  console_.PrintLine("For future reference, you can also place the name of the patch file on");
  console_.PrintLine("the command line itself (for example, to start up the patch program using");
  console_.Print("patch file '");
  console_.Print(name);
  console_.Print("', issue the command 'MENDEX ");
  console_.Print(name);
  console_.PrintLine("' at the");
  console_.PrintLine("DOS prompt.");
  console_.EndLine();
  return name;
}

// Applies ForError to the whole note, so callers pass names as they are. Code that calls
// WriteErrorLine directly has to do that itself for each name from outside.
void ConsolePresenter::Tell(const std::string& note) {
  console_.WriteErrorLine("mendex: " + console_.ForError(note));
}

void ConsolePresenter::FilesSelected(const PatchSession& session) {
  TellIfUnlisted(session, session.FirstTargetName, session.FirstTargetListed);
  // The second name and its flag are looked at only when the P line selected two files.
  if (session.SelectedFileCount == 2) {
    TellIfUnlisted(session, session.SecondTargetName, session.SecondTargetListed);
  }
}

void ConsolePresenter::TellIfUnlisted(const PatchSession& session, const std::string& name,
                                      bool listed) {
  // A name the X line does not list reaches no file, with nothing in the transcript to say so.
  if (listed) return;
  // Relies on being called while the P line is still the current line, as its number goes into the
  // note: "mendex: FIX.PAT:12: Q.EXE: no X line lists it ...".
  Tell(PatchFilePlace(session, session.CurrentLineNumber) + ": " + name +
       ": no X line lists it: the blocks after this P line reach no file under its name");
}

// The unnamed parameter, unix_line_ends in the header, changes nothing in the transcript.
void ConsolePresenter::BeginSequence(const PatchSession& session, bool) {
  console_.Print("Beginning patch sequence using patch file ");
  console_.Print(session.PatchFileName, Source::kName);
  console_.Print(".");
  console_.EndLine();
  console_.EndLine();
}

void ConsolePresenter::ShowAlreadyPresent(const FileOutcome& file) {
  console_.Print("This patch is already present in file ");
  console_.Print(file.name, Source::kName);
  console_.PrintLine(".");
}

// The transcript mentions only files where the patch is already present; all else about a block
// goes to standard error. If A.EXE is written and B.EXE already has the patch, the console shows
// one line, for B.EXE, and -v adds a line for each of the two.
void ConsolePresenter::ShowBlock(const PatchSession& session, const BlockOutcome& block) {
  for (const FileOutcome& file : block.files) {
    if (file.kind == FileOutcome::Kind::kAlreadyPresent) ShowAlreadyPresent(file);
  }
  TellBlock(session, block);
}

void ConsolePresenter::TellBlock(const PatchSession& session, const BlockOutcome& block) {
  for (const FileOutcome& file : block.files) {
    if (options_.Verbose) {
      // "FIX.PAT:12: KLINK.EXE: offset 1024, 3 bytes: written"
      console_.WriteErrorLine(
          console_.ForError(session.PatchFileTyped) + ":" + std::to_string(block.line) + ": " +
          console_.ForError(file.name) + ": offset " + std::to_string(file.offset) + ", " +
          std::to_string(block.bytes) + (block.bytes == 1 ? " byte: " : " bytes: ") +
          DoneTo(file.kind, WritesOf(options_)));
    }
    // Told without -v too, because this block completes what an earlier run left half done. With
    // -v such a file gets both lines.
    if (file.kind == FileOutcome::Kind::kFinished) {
      const Writes writes = WritesOf(options_);
      console_.WriteErrorLine("mendex: " + console_.ForError(file.name) +
                              (writes == Writes::kNow     ? ": finished"
                               : writes == Writes::kNever ? ": would finish"
                                                          : ": to finish once the run completes:") +
                              " a block that an interrupted run left half written (offset " +
                              std::to_string(file.offset) + ")");
    }
  }
}

void ConsolePresenter::ShowComment(std::string_view text) {
  // Marked kOutside because the text is not the program's own, as with the folder's name in the
  // banner.
  console_.Print(text, Source::kOutside);
  console_.EndLine();
}

// Only the first character of the first field counts, in either case: "yes" is Y, "\"No\"" is N,
// and "maybe" asks again.
bool ConsolePresenter::AskYesNo(std::string_view question) {
  for (;;) {
    const std::string typed = console_.Ask(question);
    // A view into `typed`, which therefore has to be a named string that lives as long as the
    // field is used.
    const std::string_view field = FirstField(typed);
    // An empty or blank line asks again; without this test field[0] would read past an empty view.
    if (field.empty()) continue;
    const char answer = UpperCasedChar(field[0]);
    if (answer == 'Y' || answer == 'N') return answer == 'Y';
  }
}

// Compares nothing with the installed files: the versions are shown and the user decides. False
// means the answer was N.
bool ConsolePresenter::ConfirmVersions(std::string_view versions) {
  console_.PrintLine("This patch file is designed to make changes to the following Korvex");
  console_.Print("version(s) only: ");
  console_.Print(versions, Source::kOutside);
  console_.PrintLine(".");
  console_.EndLine();
  console_.PrintLine("If you do not have one of these versions, you need to get a different patch");
  console_.PrintLine("data file from Quorrel Publishing and use it instead.");
  console_.EndLine();
  return AskYesNo("Do you wish to continue using this patch file (Y/N)");
}

// Shared by the question about some missing files and the refusal when none is present, so both
// open with the same list.
void ConsolePresenter::PrintTargetListHeading(const PatchSession& session) {
  console_.EndLine();
  console_.PrintLine("This patch data is designed to patch the following EXE files:");
  console_.PrintLine(NameList(session, false), Source::kName);
  console_.EndLine();
}

// Meant for a list with at least one file missing, as the words after the heading announce such
// files.
bool ConsolePresenter::ConfirmMissingTargets(const PatchSession& session) {
  PrintTargetListHeading(session);
  console_.PrintLine("However, the following files are not present in the default directory:");
  console_.PrintLine(NameList(session, true), Source::kName);
  console_.EndLine();
  console_.PrintLine("If it was your intent to patch one or more of these files, you must place");
  console_.PrintLine("the files in the default directory and restart this program.  If you wish");
  console_.PrintLine("to continue at this point, only the files which are present in the default");
  console_.PrintLine("directory will be patched.");
  console_.EndLine();
  const bool goes_on = AskYesNo("Do you wish to continue (Y/N)");
  // Told only after a Y, since after an N the run does not go on and passes no file over.
  if (goes_on && options_.Verbose) TellTargetsPassedOver(session);
  return goes_on;
}

// Uses the same test as the list of missing names on the console, so the two name the same files.
void ConsolePresenter::TellTargetsPassedOver(const PatchSession& session) {
  // "FIX.PAT:7: B.EXE: not present: passed over"
  for (int i = 1; i <= session.TargetCount(); ++i) {
    const Target& target = session.Targets.At(i);
    if (target.Present) continue;
    // Place and name go through ForError together, as the patch file's name is also text from
    // outside.
    console_.WriteErrorLine(
        console_.ForError(PatchFilePlace(session, session.CurrentLineNumber) + ": " + target.Name) +
        ": not present: passed over");
  }
}

// Goes to the transcript and not to standard error, and does not end the run by itself.
void ConsolePresenter::WarnNoEnd(const PatchSession&) {
  console_.PrintLine("Warning: Patch sequence was not terminated with an END command.");
}

void ConsolePresenter::Complete() {
  // Set before anything is printed: if the output fails in the lines below, TellCause must already
  // know that the patching itself was done.
  completed_ = true;
  console_.EndLine();
  console_.PrintLine("Patch sequence complete.");
  console_.EndLine();
  // Sends the transcript out now, so that a full disk or closed output shows up here, where it can
  // still be reported.
  console_.Flush();
}

void ConsolePresenter::ShowSupportHint() {
  console_.EndLine();
  console_.PrintLine("Make sure that you have entered all of the patch data correctly.  If so,");
  console_.PrintLine("contact Technical Support at Quorrel Publishing for more information.");
}

void ConsolePresenter::ShowTerminated() {
  console_.EndLine();
  console_.Print("Program terminated.");
  console_.EndLine();
}

// The two refusals that use this break the sentence at different words, so each passes the end of
// the first line and the whole second line.
void ConsolePresenter::ShowWrongVersion(const std::string& name, const char* first_line_end,
                                        const char* second_line) {
  console_.Print("The version of ");
  console_.Print(name, Source::kName);
  console_.Print(first_line_end);
  console_.EndLine();
  console_.Print(second_line);
  console_.EndLine();
  ShowSupportHint();
}

void ConsolePresenter::ShowRefusal(const PatchSession& session, const RunEnd& end) {
  // `end.refusal` has a meaning only when the end's kind is kRefusal; ShowEnd calls this for no
  // other kind.
  switch (end.refusal) {
    case Refusal::kPatchFileMissing:
      console_.Print("The patch file ");
      console_.Print(session.PatchFileName, Source::kName);
      console_.PrintLine(" does not exist in the current directory!");
      console_.PrintLine("You must place it there if it is to be used.");
      break;
    case Refusal::kVersionMismatch:
      console_.PrintLine("Patch program version mismatch!  Your patch data is designed to be used");
      console_.Print("with MENDEX version ");
      // For this refusal `end.text` holds the version that the patch data asks for.
      console_.Print(end.text, Source::kOutside);
      console_.Print(" but you are using version ");
      console_.Print(session.ProgramVersion);
      console_.PrintLine(".");
      console_.PrintLine("You need to get the correct version of the MENDEX program from Quorrel");
      console_.PrintLine("Publishing before you can make this patch.");
      break;
    // Nothing to explain, as the user gave the answer; the transcript goes straight on to "Program
    // terminated.".
    case Refusal::kAnsweredNo:
      break;
    case Refusal::kNoTargetPresent:
      PrintTargetListHeading(session);
      console_.PrintLine(
          "However, none of these files are present in the default directory.  If it");
      console_.PrintLine(
          "was your intent to patch one or more of these files, you must place the files");
      console_.PrintLine("in the default directory and restart this program.");
      break;
    case Refusal::kSignatureMissing:
      ShowWrongVersion(end.file, " that you are trying to patch does not",
                       "appear to be the same one that this patch data was designed for!");
      break;
    case Refusal::kNotTheExpectedBuild:
      ShowWrongVersion(end.file, " that you are trying to patch is not the",
                       "same one that this patch data was designed for!");
      break;
  }
}

void ConsolePresenter::TellCause(const PatchSession& session, const RunEnd& end) {
  const std::string file = end.file;
  std::string place;
  if (end.kind == RunEnd::Kind::kRefusal && end.refusal == Refusal::kPatchFileMissing) {
    // No line number here, as no line of the file was ever read.
    place = session.PatchFileTyped;
  } else if (end.block) {  // a block's end: its S line, and the file it concerns
    place = PatchFilePlace(session, end.block->line) + (file.empty() ? "" : ": " + file);
  } else if (end.kind != RunEnd::Kind::kRefusal && !file.empty()) {
    place = file;
  } else {
    place = PatchFilePlace(session, end.line) + (file.empty() ? "" : ": " + file);
  }
  std::string cause = "mendex: ";
  // The place is empty for a failure before the first line; without this test the message would
  // start with a stray colon.
  if (!place.empty()) cause += console_.ForError(place) + ": ";
  // A refusal is a decision of the run and has no error number to show.
  if (end.kind != RunEnd::Kind::kRefusal) cause += "error " + std::to_string(end.number) + ": ";
  cause += console_.ForError(ReasonOf(session, end));
  // The transcript's last lines are what failed to go out, not the run.
  if (file == kStandardOutput && completed_) {
    cause += "; the patch sequence had completed, and only its last lines were lost";
  }
  console_.WriteErrorLine(cause);
  // A second line, written only for ends where WayToTheCheck has something to suggest.
  if (const std::optional<std::string> way = WayToTheCheck(session.PatchFileTyped, end)) {
    Tell(*way);
  }
  const bool missing =
      end.kind == RunEnd::Kind::kRefusal && end.refusal == Refusal::kPatchFileMissing;
  if (missing && !options_.WordsLikeOptions.empty()) TellOptionsComeFirst(session);
}

void ConsolePresenter::TellOptionsComeFirst(const PatchSession& session) {
  // "mendex LS.PAT -n" looked for "LS.PAT -n": the name as it would be without those words.
  std::string name = session.PatchFileTyped;
  std::string options;
  for (const std::string& word : options_.WordsLikeOptions) {
    // The blank in front keeps a name such as "A-n.PAT" whole, and rfind takes the last
    // occurrence, as the words follow the name.
    const std::size_t at = name.rfind(" " + word);
    if (at != std::string::npos) name.erase(at, word.size() + 1);
    // Added even when the word was not found in the name, so the advice keeps all the words in
    // their order.
    options += word + " ";
  }
  Tell("options come before the name: mendex " + options + name);
}

// Serves platform failures as well as errors in the patch data, so a full disk is also shown as
// "Patch data error 61 has occurred!".
void ConsolePresenter::ShowPatchDataError(const RunEnd& end) {
  console_.Print("Patch data error");
  // PrintNumber puts the blanks around the number itself, which is why the words on either side
  // have none.
  console_.PrintNumber(end.number);
  console_.Print("has occurred");
  if (end.number == kMissingOperandPart) {
    console_.Print(" in: ");
    // Printed as a piece of its own, because the console breaks lines by pieces: 41 characters
    // still fit after the 39 columns before them, while 50 move to a new line whole.
    console_.Print(end.text, Source::kOutside);
  } else {
    console_.Print("!");
  }
  console_.EndLine();
  ShowSupportHint();
}

// Covers only files already present and the refused one. The others of the block are left out, as
// the cause told next explains the end.
void ConsolePresenter::ShowBlockSoFar(const PatchSession& session, const BlockOutcome& block) {
  for (const FileOutcome& file : block.files) {
    if (file.kind == FileOutcome::Kind::kAlreadyPresent) ShowAlreadyPresent(file);
    if (file.kind != FileOutcome::Kind::kRefused) continue;
    // These two notes appear without -v, since they explain why a half-written file is refused and
    // not finished.
    if (file.cut_by == FileOutcome::CutBy::kAnotherPatchFile) {
      Tell(file.name +
           ": the record of an interrupted run of another patch file names it; that run "
           "finishes nothing here");
    } else if (file.cut_by == FileOutcome::CutBy::kThisPatchFileChanged) {
      Tell(file.name +
           ": the record of an interrupted run of this patch file, as it was before it was "
           "changed, names it; only the patch file as it was then finishes that run");
    }
    // A block with just this file in it, so that TellBlock writes the line of the refused file and
    // not those of the others.
    if (options_.Verbose) TellBlock(session, BlockOutcome{block.line, block.bytes, {file}});
  }
}

// The order matters to the reader: what the block did, the cause, the report, then the closing
// line.
void ConsolePresenter::ShowEnd(const PatchSession& session, const RunEnd& end) {
  if (end.block) ShowBlockSoFar(session, *end.block);
  // Goes to standard error before the report is printed, so the cause is out even if the console
  // then fails on the report.
  TellCause(session, end);
  if (end.kind == RunEnd::Kind::kRefusal) {
    ShowRefusal(session, end);
  } else {
    ShowPatchDataError(end);
  }
  ShowTerminated();
}

void ConsolePresenter::ShowFatal(int further, int reported) {
  // What the report got out is shown, if the console can still show it.
  try {
    console_.Flush();
  } catch (const PlatformFailure&) {
  }
  // Written to the streams directly and made only of numbers and fixed words, so it needs neither
  // the console nor the session: "mendex: fatal error 72 while reporting error 61".
  streams_.WriteError("mendex: fatal error " + std::to_string(further) + " while reporting error " +
                      std::to_string(reported) + "\n");
}

}  // namespace mendex
