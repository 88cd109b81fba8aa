#include "platform/written_bytes.h"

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

void WrittenBytes::WriteInPiece(Piece& piece, std::size_t from, std::string_view bytes) {
  const std::size_t to = from + bytes.size();  // one past the last byte written
  std::vector<Run>& runs = piece.runs;
  // The runs that overlap [from, to) or meet it at either end: begin..end.
  const auto begin = std::partition_point(runs.begin(), runs.end(), [from](const Run& run) {
    return std::size_t{run.last} + 1 < from;
  });
  auto end = begin;
  while (end != runs.end() && end->first <= to) ++end;
  const auto first_index = static_cast<std::size_t>(begin - runs.begin());
  const std::size_t position = piece.PositionOf(first_index);

  std::vector<char>& stored = piece.bytes;
  if (begin == end) {  // on its own
    MakeRoom(runs, runs.size() + 1, kMostRuns);
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(first_index),
                Run{static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to - 1)});
    MakeRoom(stored, stored.size() + bytes.size(), kPieceSize);
    stored.insert(stored.begin() + static_cast<std::ptrdiff_t>(position), bytes.begin(),
                  bytes.end());
    return;
  }

  // One run in place of begin..end: what comes before `from` of the first, the new bytes, and
  // what comes after `to` of the last; the middle, between the two kept ends, is made the size
  // of the new bytes and then takes them.
  std::size_t replaced = 0;
  for (auto run = begin; run != end; ++run) replaced += run->size();
  const Run& last = *(end - 1);
  const std::size_t head = from > begin->first ? from - begin->first : 0;
  const std::size_t tail = std::size_t{last.last} + 1 > to ? std::size_t{last.last} + 1 - to : 0;
  const std::size_t middle = replaced - head - tail;
  const auto middle_at = stored.begin() + static_cast<std::ptrdiff_t>(position + head);
  if (bytes.size() > middle) {
    MakeRoom(stored, stored.size() + bytes.size() - middle, kPieceSize);
    stored.insert(stored.begin() + static_cast<std::ptrdiff_t>(position + head + middle),
                  bytes.size() - middle, '\0');
  } else {
    stored.erase(middle_at, middle_at + static_cast<std::ptrdiff_t>(middle - bytes.size()));
  }
  std::memcpy(stored.data() + position + head, bytes.data(), bytes.size());
  const Run joined{std::min(begin->first, static_cast<std::uint16_t>(from)),
                   std::max(last.last, static_cast<std::uint16_t>(to - 1))};
  *begin = joined;
  runs.erase(begin + 1, end);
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
    auto run = std::partition_point(runs.begin(), runs.end(),
                                    [from](const Run& r) { return r.last < from; });
    std::size_t position = piece->second.PositionOf(static_cast<std::size_t>(run - runs.begin()));
    for (; run != runs.end() && base + run->first < end; position += run->size(), ++run) {
      const std::int64_t start = std::max<std::int64_t>(base + run->first, offset);
      const std::int64_t stop = std::min<std::int64_t>(base + run->last + 1, end);
      std::memcpy(buffer + (start - offset),
                  piece->second.bytes.data() + position + (start - base - run->first),
                  static_cast<std::size_t>(stop - start));
    }
  }
}

std::size_t WrittenBytes::RunCount() const {
  std::size_t runs = 0;
  for (const auto& [index, piece] : pieces_) runs += piece.runs.size();
  // Runs that meet across a piece's edge are one run of the file.
  for (auto piece = pieces_.begin(); piece != pieces_.end(); ++piece) {
    const auto next = std::next(piece);
    if (next == pieces_.end() || next->first != piece->first + 1) continue;
    if (!piece->second.runs.empty() && !next->second.runs.empty() &&
        piece->second.runs.back().last == kPieceSize - 1 && next->second.runs.front().first == 0) {
      --runs;
    }
  }
  return runs;
}

std::size_t WrittenBytes::HeldBytes() const {
  std::size_t held = 0;
  for (const auto& [index, piece] : pieces_) {
    held += piece.runs.capacity() * sizeof(Run) + piece.bytes.capacity();
  }
  return held;
}

}  // namespace mendex
