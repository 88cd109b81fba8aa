#include "driver/patch_reverse.h"

#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/outcome.h"
#include "driver/end_words.h"
#include "driver/run_loop.h"
#include "driver/start_up.h"
#include "io/memory_system.h"
#include "script/line_dispatcher.h"
#include "script/patch_writer.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {
namespace {

// The block that undoes `block`, of a P line that selected `files` files; or, in `refusal`,
// why its text cannot say what it changed. Where the block writes a byte, its old value is
// what the reverse writes, and the byte it wrote is what the reverse expects; a byte it leaves
// as it is (a new value of 256, or beyond its new bytes) the reverse leaves too, expecting
// what the block expected.
std::optional<PatchWriter::BlockLines> Undoing(const Block& block, int files,
                                               std::string& refusal) {
  PatchWriter::BlockLines undo;
  undo.offsets.push_back(block.FirstOffset);
  if (files == 2) undo.offsets.push_back(block.SecondOffset);
  undo.already_present_code = block.AlreadyPresentCode;
  undo.old_values_required = block.MatchRequired;
  const auto old_at = [&](int i) { return i < block.MatchCount ? block.MatchBytes.At(i + 1) : -1; };
  const auto new_at = [&](int i) {
    return i < block.DataCount ? block.DataBytes.At(i + 1) : static_cast<Int16>(kAnyByte);
  };
  for (int i = 0; i < block.DataCount; ++i) {
    const int old_value = old_at(i);
    if (new_at(i) != kAnyByte && (old_value < 0 || old_value == kAnyByte)) {
      refusal = "the block at line " + std::to_string(block.LineNumber) +
                " changes the byte at offset " + std::to_string(block.FirstOffset + i) +
                " and gives no old value for it: the patch file alone cannot say what it was";
      return std::nullopt;
    }
    undo.new_values.push_back(new_at(i) == kAnyByte ? kAnyByte : old_value);
  }
  for (int i = 0; i < block.MatchCount; ++i) {
    undo.old_values.push_back(new_at(i) != kAnyByte ? new_at(i) : old_at(i));
  }
  return undo;
}

// Whether the run may go on past `end` with the text still sound: an end that the files here
// make (none of them here, another build, a block past a file's end, a file that cannot be
// read), or the V line's other version, says nothing of the text.
bool EndOfTheFilesHere(const PatchSession& session, const RunEnd& end) {
  switch (end.kind) {
    case RunEnd::Kind::kRefusal:
      return end.refusal != Refusal::kPatchFileMissing;
    case RunEnd::Kind::kPastTheEnd:
      return true;
    case RunEnd::Kind::kPlatformFailure:
      return !end.file.empty() && end.file != session.PatchFileTyped &&
             end.file != session.PatchFileName;
    case RunEnd::Kind::kPatchDataError:
      break;
  }
  return false;
}

// Reads the patch file as mendex's run does and keeps its lines: each line that is not a
// block's as it was read, each block as the block that undoes it, where it stood.
class Reverser final : public RunPresenter {
 public:
  using Item = std::variant<std::string, PatchWriter::BlockLines>;

  explicit Reverser(std::string path) : path_(std::move(path)) {}

  std::string AskPatchFileName() override { return {}; }
  void BeginSequence(const PatchSession&, bool) override {}
  void LineRead(const PatchSession& session, bool split) override;
  void BlockAboutToApply(const Block& block) override;
  void ShowBlock(const PatchSession&, const BlockOutcome&) override {}
  void ShowComment(std::string_view) override {}
  bool ConfirmVersions(std::string_view) override { return true; }
  bool ConfirmMissingTargets(const PatchSession&) override { return true; }
  void WarnNoEnd(const PatchSession&) override { ends_without_end_ = true; }
  void Complete() override {}
  bool GoesOnAfter(const PatchSession& session, const RunEnd& end) override;

  // The first reason the text cannot be undone, if any.
  const std::string& refusal() const { return refusal_; }
  // The patch file that undoes the one read, whose name is `name`.
  std::string Text(const std::string& name) const;

 private:
  std::string path_;
  std::vector<Item> items_;
  bool in_block_ = false;         // the last line read was a block's
  int files_of_block_ = 0;        // the files the P line before the block's S line selected
  bool ends_without_end_ = false;  // no END line: the reverse gets one
  std::string refusal_;
};

void Reverser::LineRead(const PatchSession& session, bool) {
  const LineKind kind = LineKindOf(session.CurrentLine);
  in_block_ = IsBlockLine(kind);
  if (kind == LineKind::kBlockStart) files_of_block_ = session.SelectedFileCount;
  if (!in_block_) items_.emplace_back(session.CurrentLine);
}

void Reverser::BlockAboutToApply(const Block& block) {
  std::string why;
  std::optional<PatchWriter::BlockLines> undo = Undoing(block, files_of_block_, why);
  if (!undo) {
    if (refusal_.empty()) refusal_ = why;
    return;
  }
  // The line that closes the block has been read already: the block stands before it.
  const auto at = in_block_ ? items_.end() : std::prev(items_.end());
  items_.insert(at, std::move(*undo));
}

bool Reverser::GoesOnAfter(const PatchSession& session, const RunEnd& end) {
  if (!EndOfTheFilesHere(session, end) && refusal_.empty()) {
    const int line = end.block ? end.block->line : end.line;
    refusal_ = (line > 0 ? "line " + std::to_string(line) + ": " : "") + ReasonOf(session, end) +
               (end.kind == RunEnd::Kind::kRefusal ? "" : " (error " + std::to_string(end.number) + ")") +
               "; mendex-make --check " + path_ + " lists every problem";
  }
  return true;
}

std::string Reverser::Text(const std::string& name) const {
  PatchWriter writer;
  writer.Comment(("This patch undoes " + name).substr(0, 250) + ".");
  for (const Item& item : items_) {
    if (const auto* line = std::get_if<std::string>(&item)) {
      writer.Copy(*line);
    } else {
      writer.Block(std::get<PatchWriter::BlockLines>(item));
    }
  }
  if (ends_without_end_) writer.End();
  return writer.text();
}

// The name of the file `path` leads to, as a comment names it.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ReversedPatch ReversePatchFile(Host host, const std::string& path) {
  MemorySystem memory(&host.files);
  PatchSession session;
  RunFiles files(memory, [](const std::string&) {});
  Reverser reverser(path);
  const std::optional<RunEnd> end = EndMetBy(session, [&] {
    StartUp(session, files, reverser, path);
    RunPatchSequence(session, files, reverser);
  });
  if (end) reverser.GoesOnAfter(session, *end);
  ReversedPatch reversed;
  reversed.refusal = reverser.refusal();
  if (reversed.refusal.empty()) reversed.text = reverser.Text(NameOf(path));
  reversed.patch_file = files.record().PatchFile().identity;
  return reversed;
}

}  // namespace mendex
