#include "engine/differing_regions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mendex {
namespace {

std::vector<std::pair<std::int64_t, std::int64_t>> RegionsOf(const std::string& original,
                                                             const std::string& fixed,
                                                             std::size_t gap = 4,
                                                             std::size_t longest = 10) {
  std::vector<std::pair<std::int64_t, std::int64_t>> regions;
  for (const Region& region : DifferingRegions(original, fixed, gap, longest)) {
    regions.emplace_back(region.offset, region.length);
  }
  return regions;
}

TEST(DifferingRegionsTest, CoversEveryDifferenceAndNothingElseAtItsEnds) {
  using Regions = std::vector<std::pair<std::int64_t, std::int64_t>>;
  const struct {
    std::string fixed;  // against the original "abcdefghijklmnopqrstuvwxyz"
    Regions regions;
  } cases[] = {
      {"abcdefghijklmnopqrstuvwxyz", Regions{}},
      {"Abcdefghijklmnopqrstuvwxyz", Regions{{0, 1}}},   // the first byte
      {"abcdefghijklmnopqrstuvwxyZ", Regions{{25, 1}}},  // the last byte
      {"abCDefghijklmnopqrstuvwxyz", Regions{{2, 2}}},
      {"abCdefGhijklmnopqrstuvwxyz", Regions{{2, 5}}},  // four equal bytes between: one region
      {"abCdefghIjklmnopqrstuvwxyz", Regions{{2, 1}, {8, 1}}},    // five: two
      {"aBCDEFGHIJKLMNOpqrstuvwxyz", Regions{{1, 10}, {11, 4}}},  // longer than ten: cut
      {"aBcDEFGHIJKLMnopqrstuvwxyz", Regions{{1, 1}, {3, 10}}},   // no merge beyond ten
  };
  const std::string original = "abcdefghijklmnopqrstuvwxyz";
  for (const auto& c : cases) EXPECT_EQ(RegionsOf(original, c.fixed), c.regions) << c.fixed;
}

}  // namespace
}  // namespace mendex
