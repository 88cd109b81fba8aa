#include "driver/patch_check.h"

#include <new>
#include <optional>
#include <string_view>

#include "diagnostics/termination.h"
#include "engine/apply_block.h"
#include "engine/checksum.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/memory_system.h"
#include "platform/platform.h"
#include "platform/run_end.h"
#include "platform/terminal_text.h"
#include "script/directives.h"
#include "script/line_dispatcher.h"
#include "session/patch_session.h"

namespace mendex {
namespace {

// Questions are answered Y, as many times as a patch file can ask.
std::string Answers() {
  std::string answers;
  for (int i = 0; i < 10000; ++i) answers += "Y\n";
  return answers;
}

// What an error number means, in the words of a report.
std::string Meaning(int number) {
  switch (number) {
    case 2001:
      return "the line lacks a part it needs";
    case 2002:
      return "the block declares no bytes";
    case 2006:
      return "an S line before any P line has selected a file";
    case 2007:
      return "the S line's offsets do not match the files the P line selected";
    case 2008:
      return "an M line outside a block";
    case 2009:
      return "a D line outside a block";
    case 2010:
      return "a continuation line outside a block";
    case 2011:
      return "a continuation line before the block's M or D line";
    case 2012:
      return "an F or X line inside a block";
    case 2013:
      return "an S line whose offset starts with P";
    case 2014:
      return "the F line's length differs from the signature's";
    case kInvalidArgument:
      return "a byte value outside 0 to 255 (256 in M and D lines)";
    case kOverflow:
      return "a number does not fit its field";
    case kOutOfMemory:
      return "out of memory (or a count of -32768)";
    case kIndexOutOfRange:
      return "a count below 1 for an M or D list";
    case kListDeclaredTwice:
      return "a second M or D line in a block, or a second X line";
    case kReadPastEnd:
      return "reading past the end of a file";
    case kAccessDenied:
      return "access denied (a name that is not a regular file here)";
    case kFileNotFound:
      return "file not found";
    default:
      return "failure " + std::to_string(number) + " of the system";
  }
}

class PatchCheck {
 public:
  PatchCheck(System& disk, std::string path)
      : disk_(disk),
        path_(std::move(path)),
        reader_(disk),
        memory_(&disk, Answers()),
        run_(memory_),
        charset_(CharsetOf(disk, Stream::kOutput)) {}

  int Run();

 private:
  // Adds a line to the report. Its words are the program's and plain ASCII, and its names come
  // from outside: on a terminal the whole line is shown safely.
  void Say(int line, const std::string& message) {
    AddLine(path_ + ":" + std::to_string(line) + ": " + message);
  }
  void AddLine(std::string_view line) {
    if (charset_) {
      AppendShown(out_, line, *charset_);
    } else {
      out_ += line;
    }
    out_ += '\n';
  }
  void Error(int line, const std::string& message) {
    Say(line, "error: " + message);
    ++errors_;
  }
  void Warn(int line, const std::string& message) { Say(line, "warning: " + message); }

  void Dispatch(int line, PendingBlockRule rule);
  void ApplyBlock();
  // The report of error `number`, with what a block declares and gives where it differs, and
  // the number at its end.
  std::string Explained(int number) const;
  // The report of a failure of the system: its own words, where it has them.
  std::string Explained(const PlatformFailure& failure) const;
  // After an error ended mendex's run inside a block: the block is dropped and the files of the
  // selection are opened again, so that the preview goes on.
  void DropBlock();
  // After an error that ends mendex's run for good: the rest is checked without target files.
  void StopPreview(int line);

  System& disk_;
  std::string path_;
  FileTable reader_;     // the patch file, read from the disk
  MemorySystem memory_;  // what mendex's run sees and changes
  Platform run_;
  PatchSession session_;
  std::optional<TerminalCharset> charset_;  // of standard output, when it is a terminal
  std::string out_;
  int errors_ = 0;
  int block_line_ = 0;      // the S line of the pending block
  bool skipping_ = false;   // the rest of a bad block is passed over
  std::string selection_;   // the operand of the last P line
  bool previewing_ = true;  // target files take part
};

std::string PatchCheck::Explained(int number) const {
  const std::string tail = " (error " + std::to_string(number) + ")";
  switch (number) {
    case 2003:
      return "the M line's count of old bytes is " + std::to_string(session_.MatchCount) +
             ", but its lines give " + std::to_string(session_.MatchBytesParsed) + tail;
    case 2004:
      return "the S line's count of new bytes is " + std::to_string(session_.DataCount) +
             ", but the D lines give " + std::to_string(session_.DataBytesParsed) + tail;
    case 2005:
      return "the block's checksum is " + std::to_string(BlockChecksum(session_)) +
             ", but its S line declares " + std::to_string(session_.DeclaredChecksum) + tail;
    default:
      return Meaning(number) + tail;
  }
}

std::string PatchCheck::Explained(const PlatformFailure& failure) const {
  if (failure.reason.empty()) return Explained(failure.number);
  return (failure.file.empty() ? "" : failure.file + ": ") + failure.reason + " (error " +
         std::to_string(failure.number) + ")";
}

void PatchCheck::DropBlock() {
  ClearPendingBlock(session_);
  skipping_ = true;
  if (!previewing_ || selection_.empty()) return;
  try {
    RunFileSelectionLine(session_, run_, selection_);
  } catch (const PlatformFailure&) {
    StopPreview(block_line_);
  }
}

void PatchCheck::StopPreview(int line) {
  if (previewing_ && session_.TargetCount > 0) {
    Say(line, "mendex stops here; the rest is checked without the target files");
  }
  previewing_ = false;
  try {
    run_.files.CloseAll();
  } catch (const PlatformFailure&) {
  }
  // A second X line may have left its own count behind: the list is the first one's.
  session_.TargetCount = session_.TargetPresent.UpperBound();
  for (int i = 1; i <= session_.TargetCount; ++i) session_.TargetPresent.At(i) = 0;
  session_.FirstTargetPresent = session_.SecondTargetPresent = 0;
}

void PatchCheck::ApplyBlock() {
  BlockReport report;
  try {
    ApplyPendingBlock(session_, run_, &report);
    for (const BlockReport::File& file : report.files) {
      if (file.written) {
        Say(block_line_, file.name + ": write");
      } else if (file.already_present) {
        Say(block_line_, file.name + ": already present");
      } else {
        Say(block_line_, file.name + ": old bytes checked, nothing to write");
      }
    }
    return;
  } catch (const RunEnded& end) {
    if (end.error_number != 0) {
      Error(block_line_, Explained(end.error_number));
    } else if (report.refused >= 0) {
      Say(block_line_, report.files[static_cast<std::size_t>(report.refused)].name +
                           ": refused: old bytes differ");
    }
  } catch (const PlatformFailure& failure) {
    if (failure.number == kReadPastEnd && report.reading >= 0) {
      Say(block_line_, report.files[static_cast<std::size_t>(report.reading)].name +
                           ": refused: the block lies past the end of the file");
      run_.files.CloseAll();  // as the end of mendex's run would
    } else {
      Error(block_line_, Explained(failure));
    }
  }
  DropBlock();
  skipping_ = false;  // the line that closed the block is not part of it
}

void PatchCheck::Dispatch(int line, PendingBlockRule rule) {
  const char selector =
      UpperCasedChar(session_.CurrentLine.empty() ? ' ' : session_.CurrentLine[0]);
  const bool block_line = rule == PendingBlockRule::kRequires || selector == 'S';
  try {
    LineDispatcher(session_, run_);
    if (selector == 'S') block_line_ = line;
    if (selector == 'P') selection_ = session_.CurrentLine.substr(1);
    if (selector == 'X') {
      for (int i = 1; i <= session_.TargetCount; ++i) {
        if (session_.TargetPresent.At(i) == 0)
          Say(line, session_.TargetNames.At(i) + ": not present");
      }
    }
    return;
  } catch (const RunEnded& end) {
    if (selector == 'X' && end.error_number == 0) {
      // The X line ends the run when none of its files is here, or one lacks the signature:
      // then the names after that one were never taken.
      int last_taken = session_.TargetCount;
      while (last_taken > 0 && session_.TargetNames.At(last_taken).empty()) --last_taken;
      if (last_taken < session_.TargetCount) {
        Say(line, session_.TargetNames.At(last_taken) + ": refused: signature missing");
      } else {
        Say(line, "none of the target files is here: the blocks are checked, not previewed");
        previewing_ = false;
      }
    } else if (selector == 'V') {
      Error(line, "the patch file needs mendex version " + session_.CurrentLine.substr(1) +
                      ", not " + session_.ProgramVersion);
    } else if (end.error_number != 0) {
      Error(line, Explained(end.error_number));
    }
  } catch (const PlatformFailure& failure) {
    Error(line, Explained(failure));
  } catch (const std::bad_alloc&) {
    Error(line, Explained(kOutOfMemory));
  }
  if (block_line) {
    DropBlock();
  } else {
    StopPreview(line);
  }
}

int PatchCheck::Run() {
  try {
    reader_.OpenLines(kPatchFile, path_);
  } catch (const PlatformFailure& failure) {
    disk_.WriteError("mendex-make: cannot read " + ShownOn(disk_, Stream::kError, path_) + ": " +
                     Meaning(failure.number) + "\n");
    return 1;
  }
  session_.PatchFileName = UpperCased(path_);
  try {
    // Open in the preview as in mendex, so that a target that is the patch file is refused.
    run_.files.OpenLines(kPatchFile, path_);
  } catch (const PlatformFailure&) {
    previewing_ = false;
  }
  if (reader_.HasUnixLineEnds(kPatchFile)) {
    Warn(1, "no carriage return in the file: mendex reads it with Unix line ends");
  }
  int line = 0;
  bool ended = false;
  std::string text;
  while (!ended && !reader_.AtEnd(kPatchFile)) {
    reader_.ReadLine(kPatchFile, text);
    if (reader_.LineNumber(kPatchFile) == line) {
      Warn(line, "a line of more than 255 characters: mendex reads the rest as another line");
    }
    line = reader_.LineNumber(kPatchFile);
    const PendingBlockRule rule = PendingBlockRuleOf(text);
    if (skipping_) {
      if (rule == PendingBlockRule::kRequires || rule == PendingBlockRule::kKeeps) continue;
      skipping_ = false;
    }
    if (rule == PendingBlockRule::kApplies && session_.PendingCommand == "S") ApplyBlock();
    session_.CurrentLine = text;
    session_.CurrentLineNumber = line;
    Dispatch(line, rule);
    ended = session_.CurrentLine == "END";
  }
  if (line == 0) Error(1, "no line to read: mendex reports the file as missing or empty");
  if (session_.PendingCommand == "S") ApplyBlock();
  if (line != 0 && !ended) Warn(line, "no END line: mendex warns that the sequence was not ended");
  AddLine(path_ + ": " + (errors_ == 0 ? "no errors" : std::to_string(errors_) + " error(s)"));
  disk_.WriteOutput(out_);
  return errors_ == 0 ? 0 : 1;
}

}  // namespace

int CheckPatchFile(System& system, const std::string& path) {
  return PatchCheck(system, path).Run();
}

}  // namespace mendex
