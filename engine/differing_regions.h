// Where a fixed file differs from its original: the regions that the blocks of a patch file
// made from them change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace mendex {

// The bytes from `offset` on, `length` of them.
struct Region {
  std::int64_t offset;
  std::int64_t length;
};

// Calls `visit` with each region where `original` and `fixed` (of one length) differ, in file
// order, in one pass over them. Each starts and ends with a differing byte. Two regions with at
// most `merge_gap` equal bytes between them are one, the equal bytes included, as long as it
// stays within `max_length`; a longer run of differing bytes is cut into regions of
// `max_length`.
void ForEachDifferingRegion(std::string_view original, std::string_view fixed,
                            std::size_t merge_gap, std::size_t max_length,
                            const std::function<void(const Region&)>& visit);

// The same regions, in a list.
std::vector<Region> DifferingRegions(std::string_view original, std::string_view fixed,
                                     std::size_t merge_gap, std::size_t max_length);

// The offset of the first byte in which the two differ, or their common length.
std::size_t FirstDifference(std::string_view original, std::string_view fixed,
                            std::size_t from = 0);

}  // namespace mendex
