#include "driver/patch_check.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string_view>

#include "diagnostics/error_meaning.h"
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

// The report is written out once this much has gathered: its memory stays that small however
// long the patch file.
constexpr std::size_t kFlushThreshold = 64 * 1024;

// How mendex ends a report of a file that lacks the signature, on a line of its own.
constexpr std::string_view kSignatureMissing =
    "\nappear to be the same one that this patch data was designed for!\n";

class PatchCheck {
 public:
  PatchCheck(System& disk, std::string path)
      : disk_(disk),
        path_(std::move(path)),
        reader_(disk),
        memory_(&disk),
        run_(memory_),
        text_run_(text_memory_),
        charset_(CharsetOf(disk, Stream::kOutput)) {
    // Every question is answered Y, as many as the patch file asks.
    run_.console.AnswerQuestionsYes();
    text_run_.console.AnswerQuestionsYes();
  }

  int Run();

 private:
  // Where mendex's run ends, and why.
  struct End {
    int line;
    std::string why;
  };

  // Adds a line to the report, written out as it gathers. Its words are the program's and
  // plain ASCII, and its names come from outside: on a terminal the whole line is shown safely.
  void AddLine(std::string_view line);
  void Say(int line, const std::string& message) {
    AddLine(path_ + ":" + std::to_string(line) + ": " + message);
  }
  void Note(int line, const std::string& message) { Say(line, "note: " + message); }
  void Warn(int line, const std::string& message) { Say(line, "warning: " + message); }
  void Error(int line, const std::string& message) {
    Say(line, "error: " + message);
    ++errors_;
  }

  // What mendex's run printed, on both its streams, is looked at line by line and not kept:
  // the check's memory stays as small as its longest line.
  void ForgetTranscripts() {
    for (MemorySystem* run : {&memory_, &text_memory_}) {
      run->output.clear();
      run->errors.clear();
    }
  }
  // The platform the lines run on: mendex's files until its run ends, then none.
  Platform& Active() { return previewing_ ? run_ : text_run_; }
  void Dispatch(int line, PendingBlockRule rule);
  void ApplyBlock();
  // mendex's run ends at `line`: the rest of the patch file is checked as text only.
  void EndsAt(int line, const std::string& why);
  // The report of error `number`, with what a block declares and gives where it differs, and
  // the number at its end.
  std::string Explained(int number) const;
  // The report of a failure of the system: its own words, where it has them.
  std::string Explained(const PlatformFailure& failure) const;
  // Whether the patch file holds bytes (the end-of-file character first) but no line.
  bool HoldsBytes();
  // The runs of new bytes of the pending block, from its offset: where it writes.
  std::vector<std::pair<std::int64_t, std::int64_t>> RunsOfPendingBlock() const;
  // Counts the bytes [start, end) of `file` as written by the block at `line`; returns the S
  // line of an earlier block that wrote one of them, or 0.
  int CountAsWritten(const std::string& file, std::int64_t start, std::int64_t end, int line);
  // Warns where the block at `line` rewrites bytes that an earlier one wrote in `file`.
  void WarnOfRewrites(const std::string& file, std::int64_t offset,
                      const std::vector<std::pair<std::int64_t, std::int64_t>>& runs, int line);
  std::string Summary() const;

  System& disk_;
  std::string path_;
  FileTable reader_;          // the patch file, read from the disk
  MemorySystem memory_;       // what mendex's run sees and changes
  MemorySystem text_memory_;  // no files at all: the lines after mendex's end
  Platform run_;
  Platform text_run_;
  PatchSession session_;
  std::optional<TerminalCharset> charset_;  // of standard output, when it is a terminal
  std::string out_;
  int errors_ = 0;
  int block_line_ = 0;      // the S line of the pending block
  bool skipping_ = false;   // the rest of a bad block is passed over
  bool previewing_ = true;  // mendex's run has not ended yet
  bool none_here_ = false;  // the X line found none of its files
  std::optional<End> end_;  // where mendex's run ends, when it ends before the patch file
  int blocks_written_ = 0;  // blocks that write to a file
  int blocks_present_ = 0;  // blocks already in every file they look at
  int blocks_checked_ = 0;  // blocks of old bytes alone
  // What the blocks written so far cover in each file: pieces [start, end), by their start,
  // each with the S line of the block that wrote it first.
  struct WrittenPiece {
    std::int64_t end;
    int line;
  };
  std::map<std::string, std::map<std::int64_t, WrittenPiece>> written_;
};

void PatchCheck::AddLine(std::string_view line) {
  if (charset_) {
    AppendShown(out_, line, *charset_);
  } else {
    out_ += line;
  }
  out_ += '\n';
  if (out_.size() >= kFlushThreshold) {
    disk_.WriteOutput(out_);
    out_.clear();
  }
}

std::string PatchCheck::Explained(int number) const {
  const std::string tail = " (error " + std::to_string(number) + ")";
  switch (number) {
    case kMatchCountMismatch:
      return "the M line's count of old bytes is " + std::to_string(session_.MatchCount) +
             ", but its lines give " + std::to_string(session_.MatchBytesParsed) + tail;
    case kDataCountMismatch:
      return "the S line's count of new bytes is " + std::to_string(session_.DataCount) +
             ", but the D lines give " + std::to_string(session_.DataBytesParsed) + tail;
    case kChecksumMismatch:
      return "the block's checksum is " + std::to_string(BlockChecksum(session_)) +
             ", but its S line declares " + std::to_string(session_.DeclaredChecksum) + tail;
    default:
      return MeaningOf(number) + tail;
  }
}

std::string PatchCheck::Explained(const PlatformFailure& failure) const {
  if (failure.reason.empty()) return Explained(failure.number);
  return (failure.file.empty() ? "" : failure.file + ": ") + failure.reason + " (error " +
         std::to_string(failure.number) + ")";
}

void PatchCheck::EndsAt(int line, const std::string& why) {
  if (!previewing_) return;
  if (!none_here_) end_ = End{line, why};
  previewing_ = false;
  try {
    run_.files.CloseAll();
  } catch (const PlatformFailure&) {
    // Only read from: nothing is lost.
  }
  // From here on no file takes part: blocks are checked, not applied. A second X line may have
  // left its own count behind: the list is the first one's.
  session_.TargetCount = session_.TargetPresent.UpperBound();
  for (int i = 1; i <= session_.TargetCount; ++i) session_.TargetPresent.At(i) = 0;
  session_.FirstTargetPresent = session_.SecondTargetPresent = 0;
}

void PatchCheck::ApplyBlock() {
  ForgetTranscripts();
  BlockReport report;
  std::string why;
  // What the block declares; applying it clears it.
  const bool checks_only = session_.DataCount == 0;
  const bool reported_if_present = session_.AlreadyPresentCode == kReportIfPresent;
  // Where the block writes in each file that takes part, in their order.
  const auto runs = RunsOfPendingBlock();
  std::vector<std::int64_t> offsets;
  if (session_.FirstTargetPresent != 0) offsets.push_back(session_.FirstOffset);
  if (session_.SelectedFileCount == 2 && session_.SecondTargetPresent != 0) {
    offsets.push_back(session_.SecondOffset);
  }
  try {
    ApplyPendingBlock(session_, Active(), &report);
    if (!previewing_) {
      if (end_) Note(block_line_, "not reached: mendex ends at line " + std::to_string(end_->line));
      return;
    }
    bool written = false, present = !report.files.empty(), checked = !report.files.empty();
    for (std::size_t f = 0; f < report.files.size(); ++f) {
      const BlockReport::File& file = report.files[f];
      if (file.written) WarnOfRewrites(file.name, offsets[f], runs, block_line_);
      if (file.written) {
        Note(block_line_, file.name + (file.finished ? ": write (it holds this block cut short by "
                                                       "an interrupted run, which mendex finishes)"
                                                     : ": write"));
      } else if (file.already_present && reported_if_present) {
        Note(block_line_, file.name + ": already present");
      } else if (checks_only) {
        Note(block_line_, file.name + ": old bytes checked, nothing to write");
      } else {
        Note(block_line_, file.name + ": nothing to write");
      }
      written = written || file.written;
      present = present && file.already_present && !file.written;
      checked = checked && checks_only;
    }
    blocks_written_ += written ? 1 : 0;
    blocks_present_ += !written && present ? 1 : 0;
    blocks_checked_ += checked ? 1 : 0;
    return;
  } catch (const RunEnded& end) {
    if (end.error_number != 0) {
      why = Explained(end.error_number);
    } else if (report.refused >= 0) {
      why = report.files[static_cast<std::size_t>(report.refused)].name +
            ": refused: the old bytes differ: it is not the expected build";
    }
  } catch (const PlatformFailure& failure) {
    if (failure.number == kReadPastEnd && report.reading >= 0) {
      why = report.files[static_cast<std::size_t>(report.reading)].name +
            ": the block lies past the end of the file: it is not the expected build (error 62)";
    } else {
      why = Explained(failure);
    }
  } catch (const std::bad_alloc&) {
    why = Explained(kOutOfMemory);
  }
  Error(block_line_, why);
  EndsAt(block_line_, why);
  ClearPendingBlock(session_);
}

void PatchCheck::Dispatch(int line, PendingBlockRule rule) {
  const char selector =
      UpperCasedChar(session_.CurrentLine.empty() ? ' ' : session_.CurrentLine[0]);
  const bool block_line = rule == PendingBlockRule::kRequires || selector == 'S';
  // Only what this line prints is looked at: the transcript is not kept.
  ForgetTranscripts();
  std::string why;
  try {
    LineDispatcher(session_, Active());
    if (selector == 'S') block_line_ = line;
    if (selector == 'X' && previewing_) {
      for (int i = 1; i <= session_.TargetCount; ++i) {
        if (session_.TargetPresent.At(i) == 0) {
          Note(line, session_.TargetNames.At(i) + ": not present");
        }
      }
    }
    return;
  } catch (const RunEnded& end) {
    if (selector == 'X' && end.error_number == 0) {
      if (!previewing_) return;  // no file is here any more
      if (memory_.output.find(kSignatureMissing) != std::string::npos) {
        // The names after the refused one were never taken: it is the last one taken.
        int refused = session_.TargetCount;
        while (refused > 1 && session_.TargetNames.At(refused).empty()) --refused;
        why = session_.TargetNames.At(refused) +
              ": refused: the signature is not in it: it is not the expected build";
      } else {
        Note(line, "none of the target files is here: the rest is checked as text only");
        none_here_ = true;
        EndsAt(line, "");
        return;
      }
    } else if (selector == 'V') {
      why = "the patch file needs mendex version " + session_.CurrentLine.substr(1) + ", not " +
            session_.ProgramVersion;
    } else {
      why = Explained(end.error_number);
    }
  } catch (const PlatformFailure& failure) {
    why = Explained(failure);
  } catch (const std::bad_alloc&) {
    why = Explained(kOutOfMemory);
  }
  Error(line, why);
  EndsAt(line, why);
  if (block_line) {
    ClearPendingBlock(session_);
    skipping_ = true;  // the rest of this block says nothing new
  }
}

std::vector<std::pair<std::int64_t, std::int64_t>> PatchCheck::RunsOfPendingBlock() const {
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  std::int64_t at = 0;
  for (const Int16 value : session_.DataBytes) {
    if (value != kAnyByte) {
      if (!runs.empty() && runs.back().second == at) {
        ++runs.back().second;
      } else {
        runs.push_back({at, at + 1});
      }
    }
    ++at;
  }
  return runs;
}

int PatchCheck::CountAsWritten(const std::string& file, std::int64_t start, std::int64_t end,
                               int line) {
  std::map<std::int64_t, WrittenPiece>& pieces = written_[file];
  int earlier = 0;
  auto piece = pieces.upper_bound(start);
  if (piece != pieces.begin() && std::prev(piece)->second.end > start) --piece;
  // The pieces that [start, end) meets are taken into one, which keeps the first one's line.
  std::int64_t first = start;
  std::int64_t last = end;
  while (piece != pieces.end() && piece->first < end) {
    // A file named twice by one P line takes the block twice: no earlier block's bytes.
    if (earlier == 0 && piece->second.line != line) earlier = piece->second.line;
    first = std::min(first, piece->first);
    last = std::max(last, piece->second.end);
    piece = pieces.erase(piece);
  }
  pieces[first] = WrittenPiece{last, earlier != 0 ? earlier : line};
  return earlier;
}

void PatchCheck::WarnOfRewrites(const std::string& file, std::int64_t offset,
                                const std::vector<std::pair<std::int64_t, std::int64_t>>& runs,
                                int line) {
  int earlier = 0;
  for (const auto& [start, end] : runs) {
    const int overlapped = CountAsWritten(file, offset + start, offset + end, line);
    if (earlier == 0) earlier = overlapped;
  }
  if (earlier != 0) {
    Warn(line, file + ": the block rewrites bytes of the block at line " + std::to_string(earlier) +
                   ": a second run of this patch finds the file not the expected build");
  }
}

bool PatchCheck::HoldsBytes() {
  try {
    const System::OpenedFile file =
        disk_.OpenFile(path_, System::Access::kRead, System::Scope::kAnyPath);
    const std::int64_t size = disk_.FileSize(file.handle);
    disk_.CloseFile(file.handle, false);
    return size > 0;
  } catch (const PlatformFailure&) {
    return false;
  }
}

std::string PatchCheck::Summary() const {
  const std::string errors =
      errors_ == 0 ? "no errors" : std::to_string(errors_) + (errors_ == 1 ? " error" : " errors");
  if (end_) {
    return path_ + ": mendex would stop at line " + std::to_string(end_->line) + ": " + end_->why +
           (errors_ > 1 ? " (" + errors + " in all)" : "");
  }
  if (none_here_) return path_ + ": none of the target files is here; the text has " + errors;
  return path_ + ": mendex would complete: " + std::to_string(blocks_written_) +
         (blocks_written_ == 1 ? " block" : " blocks") + " written, " +
         std::to_string(blocks_present_) + " already present" +
         (blocks_checked_ > 0 ? ", " + std::to_string(blocks_checked_) + " only checked" : "");
}

int PatchCheck::Run() {
  try {
    reader_.OpenLines(kPatchFile, path_);
  } catch (const PlatformFailure& failure) {
    disk_.WriteError("mendex-make: cannot read " + ShownOn(disk_, Stream::kError, path_) + ": " +
                     (failure.reason.empty() ? MeaningOf(failure.number) : failure.reason) + "\n");
    return 1;
  }
  session_.PatchFileName = UpperCased(path_);
  try {
    // Open in the preview as in mendex, so that a target that is the patch file is refused.
    run_.files.OpenLines(kPatchFile, path_);
  } catch (const PlatformFailure& failure) {
    Error(1, Explained(failure));
    EndsAt(1, Explained(failure));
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
  if (line == 0) {
    if (HoldsBytes()) {
      Error(1, "the file starts with the end-of-file character: mendex reads no line (error 62)");
      EndsAt(1, "the patch file starts with the end-of-file character (error 62)");
    } else {
      Error(1, "no line to read: mendex reports the file as missing or empty");
      EndsAt(1, "the patch file is missing or empty");
    }
  }
  if (session_.PendingCommand == "S") ApplyBlock();
  if (line != 0 && !ended) Warn(line, "no END line: mendex warns that the sequence was not ended");
  AddLine(Summary());
  disk_.WriteOutput(out_);
  return end_ || errors_ > 0 ? 1 : 0;
}

}  // namespace

int CheckPatchFile(System& system, const std::string& path) {
  return PatchCheck(system, path).Run();
}

}  // namespace mendex
