// The bytes written over a file that itself stays as it is, as a dry run or a preview holds
// them: in memory close to the number of bytes written, whether they come as one long region or
// as a hundred thousand blocks of a few bytes each.
//
// The file is cut into pieces of 16 KiB. A piece holds what is written in it as runs of at
// most 256 bytes, sorted and not overlapping, and their bytes one after another: 3 bytes a run
// beside the bytes themselves, in storage that grows by a thirty-second, not by double. A
// stretch of written bytes is held as runs of 256 from its start, and one for the rest: only a
// full run is followed by one that it meets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mendex {

class WrittenBytes {
 public:
  // Holds `bytes` as written at `offset` (not negative), over whatever was written there.
  void Write(std::int64_t offset, std::string_view bytes);
  // Copies each byte of [offset, offset + count) that was written over buffer[0, count), whose
  // other bytes are left as they are.
  void CopyOver(std::int64_t offset, char* buffer, std::size_t count) const;
  void Clear() { pieces_.clear(); }
  bool Empty() const { return pieces_.empty(); }
  // Calls `visit(offset, bytes)` for each stretch of written bytes, in file order: bytes
  // written next to each other, in one piece or across an edge, make one stretch.
  void ForEachStretch(const std::function<void(std::int64_t, std::string_view)>& visit) const;
  // The stretches held, over all pieces: the runs of a stretch, each full one followed by the
  // next, in its piece or across the edge into the next piece, count once. Runs that only meet,
  // a run that is not full followed by another in its piece, count apart: a write should have
  // joined them.
  std::size_t RunCount() const;
  // The memory the runs and their bytes take, without the pieces' own bookkeeping.
  std::size_t HeldBytes() const;

 private:
  static constexpr std::int64_t kPieceSize = 16 * 1024;
  static constexpr std::size_t kLongestRun = 256;
  // Stretches neither overlap nor meet, so at most every other byte starts one; and a piece
  // holds the most runs when each of its stretches is a single byte.
  static constexpr std::size_t kMostRuns = kPieceSize / 2;

  // `size` bytes from offset `first` within the piece, in 3 bytes.
  struct Run {
    std::uint8_t first_low;
    std::uint8_t first_high;
    std::uint8_t size_less_one;
    static Run Of(std::size_t first, std::size_t size) {
      return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8),
              static_cast<std::uint8_t>(size - 1)};
    }
    std::size_t first() const { return first_low | std::size_t{first_high} << 8; }
    std::size_t size() const { return std::size_t{size_less_one} + 1; }
    std::size_t end() const { return first() + size(); }  // one past its last byte
  };
  static_assert(sizeof(Run) == 3);
  struct Piece {
    std::vector<Run> runs;
    std::vector<char> bytes;  // the runs' bytes, in their order
    // Where run `index` starts in `bytes` (or the end, for runs.size()): summed from the
    // nearer end, so that a write at the end of a piece costs nothing to place.
    std::size_t PositionOf(std::size_t index) const;
  };

  // The runs a write joins: those from first_index up to end_index, which overlap it or meet
  // it at either end. With its bytes they make one stretch, [start, stop) within the piece.
  struct Stretch {
    std::size_t first_index;
    std::size_t end_index;
    std::size_t start;
    std::size_t stop;
  };
  static Stretch StretchOf(const std::vector<Run>& runs, std::size_t from, std::size_t to);

  // Writes `bytes` at `from` within `piece`; from + bytes.size() <= kPieceSize.
  static void WriteInPiece(Piece& piece, std::size_t from, std::string_view bytes);
  // The stretch's bytes in place of those of the runs it takes, `bytes` at `from` among them.
  static void StoreBytes(Piece& piece, const Stretch& stretch, std::size_t from,
                         std::string_view bytes);
  // The stretch's runs in place of those it takes.
  static void StoreRuns(std::vector<Run>& runs, const Stretch& stretch);

  std::map<std::int64_t, Piece> pieces_;  // by offset / kPieceSize
};

}  // namespace mendex
