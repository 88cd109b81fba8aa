#include "engine/differing_regions.h"

#include <algorithm>

namespace mendex {

std::vector<Region> DifferingRegions(std::string_view original, std::string_view fixed,
                                     std::size_t merge_gap, std::size_t max_length) {
  std::vector<Region> regions;
  const std::size_t size = std::min(original.size(), fixed.size());
  for (std::size_t at = 0; at < size;) {
    if (original[at] == fixed[at]) {
      ++at;
      continue;
    }
    std::size_t end = at;  // the run of differing bytes [at, end)
    while (end < size && original[end] != fixed[end]) ++end;
    for (std::size_t piece = at; piece < end; piece += max_length) {
      const auto offset = static_cast<std::int64_t>(piece);
      const auto length = static_cast<std::int64_t>(std::min(max_length, end - piece));
      if (!regions.empty()) {
        Region& last = regions.back();
        const std::int64_t gap = offset - (last.offset + last.length);
        if (gap <= static_cast<std::int64_t>(merge_gap) &&
            offset + length - last.offset <= static_cast<std::int64_t>(max_length)) {
          last.length = offset + length - last.offset;
          continue;
        }
      }
      regions.push_back({offset, length});
    }
    at = end;
  }
  return regions;
}

}  // namespace mendex
