#include "io/written_bytes.h"

#include <algorithm>
#include <cstring>

namespace mendex {
namespace {

// Makes room for `size` elements in `storage`, growing by a thirty-second, and never beyond
// `most`, all that a piece can hold. What is held beyond the bytes stays small, and so does
// what the allocator is left with: the pieces of a scattered patch grow side by side, and the
// room each gives up is nearly the size the next one asks for. A byte is still copied a
// constant number of times on average (some thirty-two).
template <typename Storage>
void MakeRoom(Storage& storage, std::size_t size, std::size_t most) {
  if (size > storage.capacity()) storage.reserve(std::min(size + size / 32, most));
}

}  // namespace

std::size_t WrittenBytes::Piece::PositionOf(std::size_t index) const {
  std::size_t position = 0;
  if (index <= runs.size() / 2) {
    for (std::size_t i = 0; i < index; ++i) position += runs[i].size();
    return position;
  }
  position = bytes.size();
  for (std::size_t i = index; i < runs.size(); ++i) position -= runs[i].size();
  return position;
}

WrittenBytes::Stretch WrittenBytes::StretchOf(const std::vector<Run>& runs, std::size_t from,
                                              std::size_t to) {
  Stretch stretch;
  stretch.first_index = static_cast<std::size_t>(
      std::partition_point(runs.begin(), runs.end(),
                           [from](const Run& run) { return run.end() < from; }) -
      runs.begin());
  stretch.end_index = stretch.first_index;
  while (stretch.end_index != runs.size() && runs[stretch.end_index].first() <= to) {
    ++stretch.end_index;
  }
  stretch.start = from;
  stretch.stop = to;
  if (stretch.end_index != stretch.first_index) {
    stretch.start = std::min(stretch.start, runs[stretch.first_index].first());
    stretch.stop = std::max(stretch.stop, runs[stretch.end_index - 1].end());
  }
  // A stretch that would end in a run that is not full, where the runs of its old stretch go
  // on, takes those too: they are cut again from its start.
  while ((stretch.stop - stretch.start) % kLongestRun != 0 && stretch.end_index != runs.size() &&
         runs[stretch.end_index].first() == stretch.stop) {
    stretch.stop = runs[stretch.end_index].end();
    ++stretch.end_index;
  }
  return stretch;
}

void WrittenBytes::WriteInPiece(Piece& piece, std::size_t from, std::string_view bytes) {
  const Stretch stretch = StretchOf(piece.runs, from, from + bytes.size());
  StoreBytes(piece, stretch, from, bytes);
  StoreRuns(piece.runs, stretch);
}

void WrittenBytes::StoreBytes(Piece& piece, const Stretch& stretch, std::size_t from,
                              std::string_view bytes) {
  // What comes before `from` and what comes after the new bytes are kept; the middle, between
  // the two, is made the size of the new bytes and then takes them.
  const std::size_t position = piece.PositionOf(stretch.first_index);
  std::vector<char>& stored = piece.bytes;
  std::size_t replaced = 0;
  for (std::size_t i = stretch.first_index; i != stretch.end_index; ++i) {
    replaced += piece.runs[i].size();
  }
  const std::size_t head = from - stretch.start;
  const std::size_t tail = stretch.stop - (from + bytes.size());
  const std::size_t middle = replaced - head - tail;
  if (bytes.size() > middle) {
    MakeRoom(stored, stored.size() + bytes.size() - middle, kPieceSize);
    stored.insert(stored.begin() + static_cast<std::ptrdiff_t>(position + head + middle),
                  bytes.size() - middle, '\0');
  } else {
    const auto middle_at = stored.begin() + static_cast<std::ptrdiff_t>(position + head);
    stored.erase(middle_at, middle_at + static_cast<std::ptrdiff_t>(middle - bytes.size()));
  }
  std::memcpy(stored.data() + position + head, bytes.data(), bytes.size());
}

void WrittenBytes::StoreRuns(std::vector<Run>& runs, const Stretch& stretch) {
  const std::size_t old_count = stretch.end_index - stretch.first_index;
  const std::size_t new_count = (stretch.stop - stretch.start + kLongestRun - 1) / kLongestRun;
  if (new_count > old_count) {
    MakeRoom(runs, runs.size() + new_count - old_count, kMostRuns);
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(stretch.end_index),
                new_count - old_count, Run{});
  } else {
    const auto at = runs.begin() + static_cast<std::ptrdiff_t>(stretch.first_index);
    runs.erase(at, at + static_cast<std::ptrdiff_t>(old_count - new_count));
  }
  for (std::size_t i = 0; i < new_count; ++i) {
    const std::size_t run_first = stretch.start + i * kLongestRun;
    runs[stretch.first_index + i] =
        Run::Of(run_first, std::min(kLongestRun, stretch.stop - run_first));
  }
}

void WrittenBytes::Write(std::int64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::int64_t index = offset / kPieceSize;
    const auto from = static_cast<std::size_t>(offset - index * kPieceSize);
    const std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(kPieceSize) - from);
    WriteInPiece(pieces_[index], from, bytes.substr(0, count));
    bytes.remove_prefix(count);
    offset += static_cast<std::int64_t>(count);
  }
}

void WrittenBytes::CopyOver(std::int64_t offset, char* buffer, std::size_t count) const {
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  for (auto piece = pieces_.lower_bound(offset / kPieceSize);
       piece != pieces_.end() && piece->first * kPieceSize < end; ++piece) {
    const std::int64_t base = piece->first * kPieceSize;
    const std::vector<Run>& runs = piece->second.runs;
    const std::int64_t from = std::max<std::int64_t>(offset - base, 0);
    auto run = std::partition_point(runs.begin(), runs.end(), [from](const Run& r) {
      return static_cast<std::int64_t>(r.end()) <= from;
    });
    std::size_t position = piece->second.PositionOf(static_cast<std::size_t>(run - runs.begin()));
    for (; run != runs.end() && base + static_cast<std::int64_t>(run->first()) < end;
         position += run->size(), ++run) {
      const std::int64_t run_first = base + static_cast<std::int64_t>(run->first());
      const std::int64_t start = std::max<std::int64_t>(run_first, offset);
      const std::int64_t stop =
          std::min<std::int64_t>(run_first + static_cast<std::int64_t>(run->size()), end);
      std::memcpy(buffer + (start - offset),
                  piece->second.bytes.data() + position + (start - run_first),
                  static_cast<std::size_t>(stop - start));
    }
  }
}

void WrittenBytes::ForEachStretch(
    const std::function<void(std::int64_t, std::string_view)>& visit) const {
  std::string stretch;
  std::int64_t start = 0;
  for (const auto& [index, piece] : pieces_) {
    const std::int64_t base = index * kPieceSize;
    std::size_t position = 0;
    for (const Run& run : piece.runs) {
      const std::int64_t first = base + static_cast<std::int64_t>(run.first());
      if (!stretch.empty() && start + static_cast<std::int64_t>(stretch.size()) != first) {
        visit(start, stretch);
        stretch.clear();
      }
      if (stretch.empty()) start = first;
      stretch.append(piece.bytes.data() + position, run.size());
      position += run.size();
    }
  }
  if (!stretch.empty()) visit(start, stretch);
}

std::size_t WrittenBytes::RunCount() const {
  std::size_t stretches = 0;
  std::int64_t goes_on_at = -1;  // in the file: where the next run would go on the stretch
  for (const auto& [index, piece] : pieces_) {
    const std::int64_t base = index * kPieceSize;
    for (const Run& run : piece.runs) {
      if (base + static_cast<std::int64_t>(run.first()) != goes_on_at) ++stretches;
      const auto end = static_cast<std::int64_t>(run.end());
      const bool may_go_on = run.size() == kLongestRun || end == kPieceSize;
      goes_on_at = may_go_on ? base + end : -1;
    }
  }
  return stretches;
}

std::size_t WrittenBytes::HeldBytes() const {
  std::size_t held = 0;
  for (const auto& [index, piece] : pieces_) {
    held += piece.runs.capacity() * sizeof(Run) + piece.bytes.capacity();
  }
  return held;
}

}  // namespace mendex
