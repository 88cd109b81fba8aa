// Where a fixed file differs from its original: the regions that the blocks of a patch file
// made from them change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_source.h"

namespace mendex {

// The bytes from `offset` on, `length` of them.
struct Region {
  std::int64_t offset;
  std::int64_t length;
};

// What a RegionFinder tells of each region: where it is, and its bytes in the original and in
// the fixed file, as they were compared (valid during the call only).
using RegionVisit =
    std::function<void(const Region&, std::string_view original, std::string_view fixed)>;

// Finds the regions where two files of one length differ, in file order, from their bytes fed
// to it a piece at a time. Each region starts and ends with a differing byte. Two regions with
// at most `merge_gap` equal bytes between them are one, the equal bytes included, as long as it
// stays within `max_length`; a longer run of differing bytes is cut into regions of
// `max_length`. Where the pieces are cut makes no difference. A region is told as soon as no
// later byte can join it, with the bytes it was found from: the finder keeps of earlier pieces
// only what a region still open needs, at most about twice `max_length` bytes of each file.
class RegionFinder {
 public:
  RegionFinder(std::size_t merge_gap, std::size_t max_length, RegionVisit visit)
      : merge_gap_(merge_gap), max_length_(max_length), visit_(std::move(visit)) {}

  // The next bytes of both files, which start where the last ones ended.
  void Feed(std::string_view original, std::string_view fixed);
  // After the last bytes: the last region is told.
  void Finish();

 private:
  // Goes over the run of differing bytes that starts the piece, if one is open: true once it
  // has ended, with `at` at the equal byte after it; false where it reaches the piece's end.
  bool FollowRun(std::size_t& at);
  // A run of differing bytes [start, end), cut and merged into regions.
  void Run(std::int64_t start, std::int64_t end);
  // Tells the last region once the next difference, or the search for one, is at `position`
  // and too far from it to join.
  void TellPassed(std::int64_t position);
  void Tell(const Region& region);
  // The bytes [offset, offset + length) of one file, from what is kept and the piece at hand.
  std::string_view BytesOf(std::int64_t offset, std::int64_t length, const std::string& kept,
                           std::string_view piece, std::string& scratch) const;
  // Keeps what a region still open needs of the piece at hand.
  void KeepOpenBytes();

  std::size_t merge_gap_;
  std::size_t max_length_;
  RegionVisit visit_;
  std::int64_t fed_ = 0;                   // how many bytes have come so far
  std::optional<std::int64_t> run_start_;  // a run that the last bytes left open
  std::optional<Region> pending_;          // the last region, which the next may still join
  // The piece at hand and where it starts; before it, the bytes kept of earlier ones.
  std::string_view piece_original_;
  std::string_view piece_fixed_;
  std::int64_t piece_offset_ = 0;
  std::string kept_original_;
  std::string kept_fixed_;
  std::string scratch_original_;
  std::string scratch_fixed_;
};

// Feeds both files to a RegionFinder, in pieces of 4 MiB.
void ForEachDifferingRegion(const FileSource& original, const FileSource& fixed,
                            std::size_t merge_gap, std::size_t max_length,
                            const RegionVisit& visit);

// The same regions of two byte strings, in a list.
std::vector<Region> DifferingRegions(std::string_view original, std::string_view fixed,
                                     std::size_t merge_gap, std::size_t max_length);

// The offset of the first byte from `from` on in which the two differ, or their common length.
std::size_t FirstDifference(std::string_view original, std::string_view fixed,
                            std::size_t from = 0);

// The same for two files, read in pieces; their common length when they are the same.
std::int64_t FirstDifference(const FileSource& original, const FileSource& fixed);

}  // namespace mendex
