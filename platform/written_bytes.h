// The bytes written over a file that itself stays as it is, as a dry run or a preview holds
// them: in memory close to the number of bytes written, whether they come as one long region or
// as a hundred thousand blocks of a few bytes each.
//
// The file is cut into pieces of 64 KiB. A piece holds its written runs as (first, last)
// offsets within it, sorted, neither overlapping nor touching, and their bytes one after
// another: 4 bytes a run beside the bytes themselves, in storage that grows by a thirty-second,
// not by double.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // The runs held, over all pieces: merged wherever they overlap or meet.
  std::size_t RunCount() const;
  // The memory the runs and their bytes take, without the pieces' own bookkeeping.
  std::size_t HeldBytes() const;

 private:
  static constexpr std::int64_t kPieceSize = 64 * 1024;
  // Runs neither overlap nor touch: at most every other byte starts one.
  static constexpr std::size_t kMostRuns = kPieceSize / 2;

  struct Run {
    std::uint16_t first;  // offsets within the piece, both written
    std::uint16_t last;
    std::size_t size() const { return std::size_t{last} - first + 1; }
  };
  struct Piece {
    std::vector<Run> runs;
    std::vector<char> bytes;  // the runs' bytes, in their order
    // Where run `index` starts in `bytes` (or the end, for runs.size()): summed from the
    // nearer end, so that a write at the end of a piece costs nothing to place.
    std::size_t PositionOf(std::size_t index) const;
  };

  // Writes `bytes` at `from` within `piece`; from + bytes.size() <= kPieceSize.
  static void WriteInPiece(Piece& piece, std::size_t from, std::string_view bytes);

  std::map<std::int64_t, Piece> pieces_;  // by offset / kPieceSize
};

}  // namespace mendex
