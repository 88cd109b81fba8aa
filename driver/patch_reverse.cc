#include "driver/patch_reverse.h"

#include <iterator>
#include <map>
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
#include "io/name_lookup.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "script/line_dispatcher.h"
#include "script/patch_writer.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {
namespace {

// Whether `value`, of an M or D line, is a byte or the value that stands for any.
bool IsListValue(int value) { return value >= 0 && value <= kAnyByte; }

// The block that undoes `block`, of a P line that selected `files` files; or, in `refusal`,
// why its text cannot say what it changed. Where the block writes a byte, its old value is
// what the reverse writes, and the byte it wrote is what the reverse expects; a byte it leaves
// as it is (a new value of 256, or beyond its new bytes) the reverse leaves too, expecting
// what the block expected. Only old bytes the block required are known to have been there.
std::optional<PatchWriter::BlockLines> Undoing(const Block& block, int files,
                                               std::string& refusal) {
  const auto old_at = [&](int i) { return i < block.MatchCount ? block.MatchBytes.At(i + 1) : -1; };
  const auto new_at = [&](int i) { return i < block.DataCount ? block.DataBytes.At(i + 1) : -1; };
  PatchWriter::BlockLines undo;
  undo.offsets.push_back(block.FirstOffset);
  if (files == 2) undo.offsets.push_back(block.SecondOffset);
  undo.already_present_code = block.AlreadyPresentCode;
  for (int i = 0; i < std::max(block.DataCount, block.MatchCount); ++i) {
    if ((i < block.DataCount && !IsListValue(new_at(i))) ||
        (i < block.MatchCount && !IsListValue(old_at(i)))) {
      refusal = ValueOutsideTheList(block.LineNumber);
      return std::nullopt;
    }
  }
  for (int i = 0; i < block.DataCount; ++i) {
    const bool changes = new_at(i) != kAnyByte;
    if (changes && (old_at(i) < 0 || old_at(i) == kAnyByte)) {
      refusal = UnknownOldByte(block.LineNumber, block.FirstOffset + i);
      return std::nullopt;
    }
    if (changes && block.MatchRequired != 1) {
      refusal = OldBytesNotRequired(block.LineNumber);
      return std::nullopt;
    }
    undo.new_values.push_back(changes ? old_at(i) : kAnyByte);
  }
  for (int i = 0; i < block.MatchCount; ++i) {
    undo.old_values.push_back(i < block.DataCount && new_at(i) != kAnyByte ? new_at(i) : old_at(i));
  }
  return undo;
}

// Where each file's blocks stand, by the file's name: undone in the order they stand, two
// blocks that meet, one of them writing, would not take the file back (the later block's
// reverse would have to come first).
class BlockPlaces {
 public:
  // Adds the block at `line` over [start, end) of `file`, which it writes unless only
  // `checks`; the S line of an earlier block it meets where either writes, or 0.
  int Add(const std::string& file, std::int64_t start, std::int64_t end, bool writes, int line);

 private:
  struct Place {
    std::int64_t end;
    bool writes;
    int line;
  };
  std::map<std::string, std::map<std::int64_t, Place>> places_;
};

int BlockPlaces::Add(const std::string& file, std::int64_t start, std::int64_t end, bool writes,
                     int line) {
  std::map<std::int64_t, Place>& places = places_[UpperCased(file)];
  // The places held never meet where one writes, and those that only check are merged: the
  // place before the block's start, and those from its start to its end, are all it can meet.
  auto place = places.lower_bound(start);
  if (place != places.begin() && std::prev(place)->second.end > start) --place;
  std::int64_t first = start;
  std::int64_t last = end;
  for (; place != places.end() && place->first < end; place = places.erase(place)) {
    if (writes || place->second.writes) return place->second.line;
    first = std::min(first, place->first);
    last = std::max(last, place->second.end);
  }
  places[first] = Place{last, writes, line};
  return 0;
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
  void BlockAboutToApply(const Block& block) override { block_ = block; }
  void ShowBlock(const PatchSession& session, const BlockOutcome& block) override;
  void ShowComment(std::string_view) override {}
  bool ConfirmVersions(std::string_view) override { return true; }
  bool ConfirmMissingTargets(const PatchSession&) override { return true; }
  void WarnNoEnd(const PatchSession&) override { ends_without_end_ = true; }
  void Complete() override {}
  bool GoesOnAfter(const PatchSession& session, const RunEnd& end) override;

  // The first reason the text cannot be undone, if any.
  const std::string& refusal() const { return refusal_; }
  // The patch file that undoes the one read, whose name is `name`, its lists `width` wide.
  std::string Text(const std::string& name, std::size_t width) const;

 private:
  void Refuse(const std::string& why) {
    if (refusal_.empty()) refusal_ = why;
  }
  // Adds the block to the places of its files; false, and refused, where it meets another.
  bool TakePlaces(const Block& block);

  std::string path_;
  std::vector<Item> items_;
  bool in_block_ = false;  // the last line read was a block's
  // The files the P line before the block's S line selected, and their names.
  int files_of_block_ = 0;
  std::string first_file_;
  std::string second_file_;
  Block block_;  // the block being applied
  BlockPlaces places_;
  bool ends_without_end_ = false;  // no END line: the reverse gets one
  std::string refusal_;
};

void Reverser::LineRead(const PatchSession& session, bool) {
  const LineKind kind = LineKindOf(session.CurrentLine);
  in_block_ = IsBlockLine(kind);
  if (kind == LineKind::kBlockStart) {
    files_of_block_ = session.SelectedFileCount;
    first_file_ = session.FirstTargetName;
    second_file_ = session.SecondTargetName;
  }
  if (!in_block_) items_.emplace_back(session.CurrentLine);
}

bool Reverser::TakePlaces(const Block& block) {
  const std::int64_t length = std::max(block.DataCount, block.MatchCount);
  bool writes = false;
  for (const Int16 value : block.DataBytes) writes = writes || value != kAnyByte;
  for (int f = 0; f < files_of_block_; ++f) {
    const std::string& file = f == 0 ? first_file_ : second_file_;
    const std::int64_t start = f == 0 ? block.FirstOffset : block.SecondOffset;
    if (const int earlier = places_.Add(file, start, start + length, writes, block.LineNumber)) {
      Refuse(BlocksThatMeet(earlier, block.LineNumber, file));
      return false;
    }
  }
  return true;
}

void Reverser::ShowBlock(const PatchSession&, const BlockOutcome&) {
  std::string why;
  std::optional<PatchWriter::BlockLines> undo = Undoing(block_, files_of_block_, why);
  if (!undo) return Refuse(why);
  if (!TakePlaces(block_)) return;
  // The line that closes the block has been read already: the block stands before it.
  const auto at = in_block_ ? items_.end() : std::prev(items_.end());
  items_.insert(at, std::move(*undo));
}

bool Reverser::GoesOnAfter(const PatchSession& session, const RunEnd& end) {
  // The run sees the patch file alone: none of its targets is ever here, which says nothing
  // of its text, and nor does a version that is not this program's.
  const bool of_the_text =
      end.kind != RunEnd::Kind::kRefusal ||
      (end.refusal != Refusal::kNoTargetPresent && end.refusal != Refusal::kVersionMismatch);
  if (of_the_text) {
    const int line = end.block ? end.block->line : end.line;
    Refuse(
        (line > 0 ? "line " + std::to_string(line) + ": " : "") + ReasonOf(session, end) +
        (end.kind == RunEnd::Kind::kRefusal ? "" : " (error " + std::to_string(end.number) + ")") +
        "; mendex-make --check " + path_ + " lists every problem");
  }
  return true;
}

std::string Reverser::Text(const std::string& name, std::size_t width) const {
  PatchWriter writer(width);
  writer.Comment(UndoingComment(name));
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

// The bytes of the patch file `path`, as the disk holds them, and which file it is.
std::string ReadWhole(Files& disk, const std::string& path, FileIdentity& identity) {
  const Files::OpenedFile file =
      disk.OpenFile(ResolveName(disk, path), Files::Access::kRead, Files::Scope::kAnyPath);
  identity = file.identity;
  std::string bytes;
  try {
    char buffer[64 * 1024];
    for (std::size_t read; (read = disk.ReadAt(file.handle, static_cast<std::int64_t>(bytes.size()),
                                               buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, read);
    }
  } catch (const PlatformFailure&) {
    disk.CloseFile(file.handle, false);
    throw;
  }
  disk.CloseFile(file.handle, false);
  return bytes;
}

// The name of the file `path` leads to.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ReversedPatch ReversePatchFile(Host host, const std::string& path, std::size_t width) {
  ReversedPatch reversed;
  // The run reads the patch file alone, held in memory: none of its targets takes part, so the
  // reverse is the same whatever the folder holds.
  MemorySystem alone;
  try {
    alone.PutFile(path, ReadWhole(host.files, path, reversed.patch_file));
  } catch (const PlatformFailure& failure) {
    reversed.refusal = failure.number == kFileNotFound ? "no such patch file" : WordsOf(failure);
    return reversed;
  }
  PatchSession session;
  RunFiles files(alone, [](const std::string&) {});
  Reverser reverser(path);
  const std::optional<RunEnd> end = EndMetBy(session, [&] {
    StartUp(session, files, reverser, path);
    RunPatchSequence(session, files, reverser);
  });
  if (end) reverser.GoesOnAfter(session, *end);
  reversed.refusal = reverser.refusal();
  if (reversed.refusal.empty()) reversed.text = reverser.Text(NameOf(path), width);
  return reversed;
}

}  // namespace mendex
