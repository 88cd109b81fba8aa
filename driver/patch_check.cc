#include "driver/patch_check.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/outcome.h"
#include "driver/end_words.h"
#include "driver/run_loop.h"
#include "driver/start_up.h"
#include "driver/typist_checks.h"
#include "io/console.h"
#include "io/memory_system.h"
#include "io/terminal_text.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "script/line_dispatcher.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {
namespace {

// The report is written out once this much has gathered: its memory stays that small however
// long the patch file.
constexpr std::size_t kFlushThreshold = 64 * 1024;

// Runs of bytes a block writes, from its offset: start and end.
using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// mendex-make --check's report: every problem of the patch file, as FILE:LINE: message, and
// what mendex's run, the same run over files held in memory, does and where it ends.
class CheckReport final : public RunPresenter, private Findings {
 public:
  CheckReport(Streams& out, std::string path)
      : out_stream_(out), path_(std::move(path)), charset_(CharsetOf(out, Stream::kOutput)) {}

  // The run's files, which the report reads where a file shows more than the run tells.
  void ReadsFrom(RunFiles& files) { files_ = &files; }

  // The command names the patch file, the name asked for is never asked.
  std::string AskPatchFileName() override { return {}; }
  void BeginSequence(const PatchSession& session, bool unix_line_ends) override;
  void LineRead(const PatchSession& session, bool split) override;
  void BlockAboutToApply(const Block& block) override;
  void ShowBlock(const PatchSession& session, const BlockOutcome& block) override;
  void ShowComment(std::string_view) override {}
  void PassedOver(const PatchSession& session, char first) override {
    passed_over_.Line(session, first, *this);
  }
  void FilesSelected(const PatchSession& session) override {
    CheckSelection(session, x_line_read_, *this);
  }
  bool ConfirmVersions(std::string_view) override { return true; }
  bool ConfirmMissingTargets(const PatchSession& session) override;
  void WarnNoEnd(const PatchSession& session) override;
  bool ReadsPastTheEnd() const override { return true; }
  void LineAfterEnd(const PatchSession& session) override {
    after_end_.Line(session, last_line_read_);
  }
  void Complete() override {}
  bool GoesOnAfter(const PatchSession& session, const RunEnd& end) override;

  // mendex's run ends at `line` before the patch file begins: `error` says why.
  void EndsBeforeTheFirstLine(const std::string& error, const std::string& why);
  // Writes out the report and its last line, and returns the exit status.
  MakeStatus Finish();
  // The verdict on the patch file, in a line of its own: already present, would complete, would
  // stop, or text only.
  std::string Verdict() const;

 private:
  // Where mendex's run ends, and why.
  struct End {
    int line;
    std::string why;
  };

  // Adds a line to the report, written out as it gathers. Its words are the program's and
  // plain ASCII, and its names come from outside: on a terminal the whole line is shown safely,
  // each control byte as its picture.
  void AddLine(std::string_view line);
  void Say(int line, const std::string& message) {
    AddLine(path_ + ":" + std::to_string(line) + ": " + message);
  }
  void Note(int line, const std::string& message) override { Say(line, "note: " + message); }
  void Warn(int line, const std::string& message) override { Say(line, "warning: " + message); }
  void Mistake(int line, const std::string& message) override {
    Say(line, "warning: " + message);
    ++mistakes_;
  }
  void Error(int line, const std::string& message) override {
    Say(line, "error: " + message);
    ++errors_;
  }
  void NoteFileOf(int line, const FileOutcome& file);
  // What the typed lines and the files show of an end beyond its cause.
  void ExplainEnd(const PatchSession& session, const RunEnd& end);
  // Counts the bytes [start, end) of `file` as written by the block at `line`; returns the S
  // line of an earlier block that wrote one of them, or 0.
  int CountAsWritten(const std::string& file, std::int64_t start, std::int64_t end, int line);
  // Warns where the block at `line` rewrites bytes that an earlier one wrote in `file`.
  void WarnOfRewrites(const FileOutcome& file, int line);
  std::string Summary() const;
  // Writes out what has gathered; a failure names standard output.
  void WriteOut() {
    Naming(kStandardOutput, [&] { out_stream_.WriteOutput(out_); });
    out_.clear();
  }

  Streams& out_stream_;  // where the report goes
  std::string path_;
  std::optional<TerminalCharset> charset_;  // of standard output, when it is a terminal
  std::string out_;
  RunFiles* files_ = nullptr;
  int errors_ = 0;
  int mistakes_ = 0;  // warnings of what mendex passes over without a word
  bool unix_line_ends_ = false;
  bool x_line_read_ = false;
  int last_line_read_ = 0;
  int blocks_nowhere_ = 0;  // blocks that reach no file: every one they select is passed over
  bool previewing_ = true;  // mendex's run has not ended yet
  bool none_here_ = false;  // the X line found none of its files
  std::optional<End> end_;  // where mendex's run ends, when it ends before the patch file
  int blocks_written_ = 0;  // blocks that write to a file
  int blocks_present_ = 0;  // blocks already in every file they look at
  int blocks_checked_ = 0;  // blocks of old bytes alone
  Runs runs_;               // where the block being applied writes
  BlockLines block_lines_;  // the lines of the last blocks read
  SignatureLines signature_lines_;
  PassedOverLines passed_over_;
  LinesAfterTheEnd after_end_;
  // What the blocks written so far cover in each file: pieces [start, end), by their start,
  // each with the S line of the block that wrote it first.
  struct WrittenPiece {
    std::int64_t end;
    int line;
  };
  std::map<std::string, std::map<std::int64_t, WrittenPiece>> written_;
};

// What a refusal or a failure means, in the report's words: the file it concerns, why, and
// the error's number.
std::string WhyTheRunEnds(const PatchSession& session, const RunEnd& end) {
  const std::string file = end.file;
  // The patch file is named already, where each line of the report begins.
  const bool named =
      file.empty() || file == session.PatchFileTyped || file == session.PatchFileName;
  std::string reason = (named ? "" : file + ": ") + ReasonOf(session, end, /*differences=*/false);
  if (end.kind == RunEnd::Kind::kRefusal) return reason;
  return reason + " (error " + std::to_string(end.number) + ")";
}

void CheckReport::AddLine(std::string_view line) {
  if (charset_) {
    AppendShown(out_, line, *charset_, ShownAs::kName);
  } else {
    out_ += line;
  }
  out_ += '\n';
  if (out_.size() >= kFlushThreshold) {
    WriteOut();
  }
}

void CheckReport::BeginSequence(const PatchSession&, bool unix_line_ends) {
  unix_line_ends_ = unix_line_ends;
  if (unix_line_ends)
    Warn(1, "no carriage return in the file: mendex reads it with Unix line ends");
}

void CheckReport::LineRead(const PatchSession& session, bool split) {
  last_line_read_ = session.CurrentLineNumber;
  const LineKind kind = LineKindOf(session.CurrentLine);
  block_lines_.Keep(session, kind);
  signature_lines_.AfterWrongLength(session, *this);
  signature_lines_.Keep(session, kind);
  if (kind == LineKind::kTargetList) x_line_read_ = true;
  if (split) {
    Warn(session.CurrentLineNumber,
         "a line of more than 255 characters: mendex reads the rest as another line");
  }
  CheckLineEnds(session, unix_line_ends_, *this);
  CheckNumbersOf(session, kind, *this);
}

void CheckReport::BlockAboutToApply(const Block& block) {
  if (const std::vector<BlockLine>* lines = block_lines_.Of(block.LineNumber)) {
    CheckValuesAreBytes(block, *lines, *this);
  }
  runs_.clear();
  std::int64_t at = 0;
  for (const Int16 value : block.DataBytes) {
    if (value != kAnyByte) {
      if (!runs_.empty() && runs_.back().second == at) {
        ++runs_.back().second;
      } else {
        runs_.push_back({at, at + 1});
      }
    }
    ++at;
  }
}

void CheckReport::NoteFileOf(int line, const FileOutcome& file) {
  switch (file.kind) {
    case FileOutcome::Kind::kWritten:
      Note(line, file.name + ": write");
      break;
    case FileOutcome::Kind::kFinished:
      Note(line, file.name +
                     ": write (it holds this block cut short by an interrupted run, "
                     "which mendex finishes)");
      break;
    case FileOutcome::Kind::kAlreadyPresent:
      Note(line, file.name + ": already present");
      break;
    case FileOutcome::Kind::kOnlyChecked:
      Note(line, file.name + ": old bytes checked, nothing to write");
      break;
    case FileOutcome::Kind::kNotPresent:
    case FileOutcome::Kind::kNotListed:
      Note(line, file.name + ": " + PassedOverWords(file.kind));
      break;
    default:
      Note(line, file.name + ": nothing to write");
      break;
  }
}

void CheckReport::ShowBlock(const PatchSession&, const BlockOutcome& block) {
  if (!previewing_) {
    if (end_) Note(block.line, "not reached: mendex ends at line " + std::to_string(end_->line));
    return;
  }
  bool written = false, present = !block.files.empty(), checked = !block.files.empty();
  bool nowhere = true;  // every file it selects is passed over
  for (const FileOutcome& file : block.files) {
    nowhere = nowhere && IsPassedOver(file.kind);
    if (IsPassedOver(file.kind)) {
      NoteFileOf(block.line, file);
      continue;
    }
    const bool writes =
        file.kind == FileOutcome::Kind::kWritten || file.kind == FileOutcome::Kind::kFinished;
    if (writes) WarnOfRewrites(file, block.line);
    NoteFileOf(block.line, file);
    written = written || writes;
    present = present && file.kind == FileOutcome::Kind::kAlreadyPresent;
    checked = checked && file.kind == FileOutcome::Kind::kOnlyChecked;
  }
  if (nowhere) {
    ++blocks_nowhere_;
    return;
  }
  blocks_written_ += written ? 1 : 0;
  blocks_present_ += !written && present ? 1 : 0;
  blocks_checked_ += checked ? 1 : 0;
}

bool CheckReport::ConfirmMissingTargets(const PatchSession& session) {
  if (!previewing_) return true;
  CheckTargetsWithoutTheirBlanks(session, *files_, *this);
  for (int i = 1; i <= session.TargetCount(); ++i) {
    const Target& target = session.Targets.At(i);
    if (!target.Present) Note(session.CurrentLineNumber, target.Name + ": not present");
  }
  return true;
}

void CheckReport::WarnNoEnd(const PatchSession& session) {
  Warn(session.CurrentLineNumber, "no END line: mendex warns that the sequence was not ended");
}

bool CheckReport::GoesOnAfter(const PatchSession& session, const RunEnd& end) {
  const bool none_here =
      end.kind == RunEnd::Kind::kRefusal && end.refusal == Refusal::kNoTargetPresent;
  if (none_here) {
    if (!previewing_) return true;  // no file is here any more
    CheckTargetsWithoutTheirBlanks(session, *files_, *this);
    Note(end.line, "none of the target files is here: the rest is checked as text only");
    none_here_ = true;
    previewing_ = false;
    return true;
  }
  // An end before the first line (a file that cannot be read) is told at the first.
  const int line = end.block ? end.block->line : std::max(end.line, 1);
  const std::string why = WhyTheRunEnds(session, end);
  Error(line, why);
  for (const ByteDifference& difference : end.differences) {
    Note(line, end.file + ": " + DifferenceOf(difference));
  }
  ExplainEnd(session, end);
  const int more = end.difference_count - static_cast<int>(end.differences.size());
  if (more > 0) Note(line, end.file + ": and " + std::to_string(more) + " more old bytes differ");
  if (previewing_ && !none_here_) end_ = End{line, why};
  previewing_ = false;
  return true;
}

void CheckReport::ExplainEnd(const PatchSession& session, const RunEnd& end) {
  if (end.kind == RunEnd::Kind::kRefusal && end.refusal == Refusal::kSignatureMissing &&
      files_ != nullptr) {
    signature_lines_.Explain(session, *files_, end, *this);
  }
  if (end.kind != RunEnd::Kind::kPatchDataError) return;
  if (end.number == kSignatureLengthMismatch) signature_lines_.LengthWasWrong(end);
  const std::vector<BlockLine>* lines = block_lines_.Of(end.line);
  if (end.number == kChecksumMismatch && lines != nullptr && files_ != nullptr) {
    HintAtChecksum(session, *files_, end, *lines, *this);
  }
}

int CheckReport::CountAsWritten(const std::string& file, std::int64_t start, std::int64_t end,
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

void CheckReport::WarnOfRewrites(const FileOutcome& file, int line) {
  int earlier = 0;
  for (const auto& [start, end] : runs_) {
    const int overlapped = CountAsWritten(file.name, file.offset + start, file.offset + end, line);
    if (earlier == 0) earlier = overlapped;
  }
  if (earlier != 0) {
    Warn(line, file.name + ": the block rewrites bytes of the block at line " +
                   std::to_string(earlier) +
                   ": a second run of this patch finds the file not the expected build");
  }
}

void CheckReport::EndsBeforeTheFirstLine(const std::string& error, const std::string& why) {
  Error(1, error);
  end_ = End{1, why};
  previewing_ = false;
}

std::string CheckReport::Summary() const {
  const std::string errors =
      errors_ == 0 ? "no errors" : std::to_string(errors_) + (errors_ == 1 ? " error" : " errors");
  if (end_) {
    return path_ + ": mendex would stop at line " + std::to_string(end_->line) + ": " + end_->why +
           (errors_ > 1 ? " (" + errors + " in all)" : "");
  }
  const std::string mistakes = mistakes_ == 0 ? ""
                                              : "; " + std::to_string(mistakes_) +
                                                    (mistakes_ == 1 ? " warning" : " warnings") +
                                                    " of what mendex passes over without a word";
  if (none_here_) {
    return path_ + ": none of the target files is here; the text has " + errors + mistakes;
  }
  return path_ + ": mendex would complete: " + std::to_string(blocks_written_) +
         (blocks_written_ == 1 ? " block" : " blocks") + " written, " +
         std::to_string(blocks_present_) + " already present" +
         (blocks_checked_ > 0 ? ", " + std::to_string(blocks_checked_) + " only checked" : "") +
         (blocks_nowhere_ > 0 ? ", " + std::to_string(blocks_nowhere_) + " reaching no file" : "") +
         mistakes;
}

std::string CheckReport::Verdict() const {
  if (end_) {
    return path_ + ": would stop at line " + std::to_string(end_->line) + ": " + end_->why;
  }
  if (none_here_) {
    return path_ + ": text only: none of the target files is here; the text has " +
           (errors_ == 0 ? "no errors"
                         : std::to_string(errors_) + (errors_ == 1 ? " error" : " errors"));
  }
  if (blocks_written_ == 0 && blocks_present_ > 0) {
    return path_ + ": already present: every block is in place in the target files here";
  }
  return path_ + ": would complete: " + std::to_string(blocks_written_) +
         (blocks_written_ == 1 ? " block" : " blocks") + " to write, " +
         std::to_string(blocks_present_) + " already present";
}

MakeStatus CheckReport::Finish() {
  passed_over_.Finish(*this);
  after_end_.Finish(*this);
  AddLine(Summary());
  WriteOut();
  return end_ || errors_ > 0 || mistakes_ > 0 ? kMakeRefused : kMakeDone;
}

// mendex's run of the patch file `path` over `memory`, from its start-up on, reported by
// `report`.
void CheckTheRun(MemorySystem& memory, const std::string& path, CheckReport& report) {
  PatchSession session;
  RunFiles files(memory, [](const std::string&) {});
  report.ReadsFrom(files);
  const std::optional<RunEnd> end = EndMetBy(session, [&] {
    StartUp(session, files, report, path);
    RunPatchSequence(session, files, report);
  });
  if (!end) return;
  // The start-up found the file holding bytes: the first line's read fails on its first.
  if (end->kind == RunEnd::Kind::kPlatformFailure && end->number == kReadPastEnd &&
      session.CurrentLineNumber == 0) {
    report.EndsBeforeTheFirstLine(StartsWithEndOfFile(), StopsAtEndOfFile());
    return;
  }
  report.GoesOnAfter(session, *end);
}

}  // namespace

namespace {

// Checks the patch file `path`: its report, and its verdict into `verdict`.
MakeStatus CheckOne(Host host, const std::string& path, std::string& verdict) {
  if (path.find_first_not_of(' ') == std::string::npos) {
    // mendex would ask for the name of the patch file; there is none to check.
    host.streams.WriteError("mendex-make: cannot read " +
                            ShownOn(host.streams, Stream::kError, path, ShownAs::kName) + ": " +
                            MeaningOf(kFileNotFound) + "\n");
    verdict = path + ": cannot be read: " + MeaningOf(kFileNotFound);
    return kMakeRefused;
  }
  MemorySystem memory(&host.files);
  CheckReport report(host.streams, path);
  CheckTheRun(memory, path, report);
  const MakeStatus status = report.Finish();
  verdict = report.Verdict();
  return status;
}

}  // namespace

MakeStatus CheckPatchFiles(Host host, const std::vector<std::string>& paths) {
  MakeStatus worst = kMakeDone;
  std::string verdicts;
  for (const std::string& path : paths) {
    std::string verdict;
    if (CheckOne(host, path, verdict) != kMakeDone) worst = kMakeRefused;
    verdicts += verdict + "\n";
  }
  // One file's report ends with its verdict already; several end with one line each.
  if (paths.size() > 1) {
    host.streams.WriteOutput("\n" + ShownOn(host.streams, Stream::kOutput, verdicts));
  }
  return worst;
}

}  // namespace mendex
