#include "engine/differing_regions.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace mendex {

std::size_t FirstDifference(std::string_view original, std::string_view fixed, std::size_t from) {
  const std::size_t size = std::min(original.size(), fixed.size());
  // Equal bytes go by eight at a time, and a long stretch of them by memcmp's own stride.
  constexpr std::size_t kStretch = 4096;
  while (from + kStretch <= size &&
         std::memcmp(original.data() + from, fixed.data() + from, kStretch) == 0) {
    from += kStretch;
  }
  while (from + 8 <= size) {
    std::uint64_t a, b;
    std::memcpy(&a, original.data() + from, 8);
    std::memcpy(&b, fixed.data() + from, 8);
    if (a != b) break;
    from += 8;
  }
  while (from < size && original[from] == fixed[from]) ++from;
  return from;
}

void ForEachDifferingRegion(std::string_view original, std::string_view fixed,
                            std::size_t merge_gap, std::size_t max_length,
                            const std::function<void(const Region&)>& visit) {
  const std::size_t size = std::min(original.size(), fixed.size());
  std::optional<Region> pending;  // the last region, which the next may still join
  for (std::size_t at = FirstDifference(original, fixed); at < size;
       at = FirstDifference(original, fixed, at)) {
    std::size_t end = at;  // the run of differing bytes [at, end)
    while (end < size && original[end] != fixed[end]) ++end;
    for (std::size_t piece = at; piece < end; piece += max_length) {
      const auto offset = static_cast<std::int64_t>(piece);
      const auto length = static_cast<std::int64_t>(std::min(max_length, end - piece));
      if (pending) {
        const std::int64_t gap = offset - (pending->offset + pending->length);
        if (gap <= static_cast<std::int64_t>(merge_gap) &&
            offset + length - pending->offset <= static_cast<std::int64_t>(max_length)) {
          pending->length = offset + length - pending->offset;
          continue;
        }
        visit(*pending);
      }
      pending = Region{offset, length};
    }
    at = end;
  }
  if (pending) visit(*pending);
}

std::vector<Region> DifferingRegions(std::string_view original, std::string_view fixed,
                                     std::size_t merge_gap, std::size_t max_length) {
  std::vector<Region> regions;
  ForEachDifferingRegion(original, fixed, merge_gap, max_length,
                         [&](const Region& region) { regions.push_back(region); });
  return regions;
}

}  // namespace mendex
