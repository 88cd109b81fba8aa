#include "engine/differing_regions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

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

TEST(RegionFinderTest, WhereThePiecesAreCutMakesNoDifference) {
  std::string original = testing::SampleBytes(3000, 4);
  std::string fixed = original;
  for (const std::size_t at : {0u, 5u, 9u, 10u, 11u, 500u, 2999u}) fixed[at] = ~original[at];
  for (std::size_t at = 1000; at < 1200; ++at) fixed[at] = ~original[at];  // longer than 64
  const std::vector<Region> whole = DifferingRegions(original, fixed, 4, 64);
  for (const std::size_t piece : {1u, 3u, 7u, 64u, 65u, 1000u}) {
    std::vector<Region> pieces;
    // Each region comes with its bytes of both files, whichever pieces they were fed in.
    RegionFinder finder(4, 64, [&](const Region& region, std::string_view a, std::string_view b) {
      pieces.push_back(region);
      const auto at = static_cast<std::size_t>(region.offset);
      const auto length = static_cast<std::size_t>(region.length);
      EXPECT_EQ(a, original.substr(at, length)) << piece << " " << at;
      EXPECT_EQ(b, fixed.substr(at, length)) << piece << " " << at;
    });
    for (std::size_t at = 0; at < original.size(); at += piece) {
      finder.Feed(std::string_view(original).substr(at, piece),
                  std::string_view(fixed).substr(at, piece));
    }
    finder.Finish();
    ASSERT_EQ(pieces.size(), whole.size()) << piece;
    for (std::size_t r = 0; r < whole.size(); ++r) {
      EXPECT_EQ(pieces[r].offset, whole[r].offset) << piece;
      EXPECT_EQ(pieces[r].length, whole[r].length) << piece;
    }
  }
  // And the files read through a source, in pieces of their own, give them too.
  std::vector<Region> streamed;
  ForEachDifferingRegion(SourceOf(original), SourceOf(fixed), 4, 64,
                         [&](const Region& region, std::string_view, std::string_view) {
                           streamed.push_back(region);
                         });
  EXPECT_EQ(streamed.size(), whole.size());
  EXPECT_EQ(FirstDifference(SourceOf(original), SourceOf(fixed)), 0);
  EXPECT_EQ(FirstDifference(SourceOf(original), SourceOf(original)), 3000);
}

TEST(RegionFinderTest, ARegionIsToldAsSoonAsNoLaterByteCanJoinIt) {
  // So that the finder keeps little of the pieces gone by: a long run is told region by region
  // as it goes, and a region once five equal bytes follow it.
  std::vector<Region> told;
  RegionFinder finder(4, 64, [&](const Region& region, std::string_view a, std::string_view b) {
    told.push_back(region);
    EXPECT_EQ(a, std::string(static_cast<std::size_t>(region.length), 'a'));
    EXPECT_EQ(b, std::string(static_cast<std::size_t>(region.length), 'b'));
  });
  const std::string a(100, 'a');
  const std::string b(100, 'b');
  for (int i = 0; i < 100; ++i) finder.Feed(a, b);  // one run of 10,000 bytes
  EXPECT_GE(told.size(), 10000u / 64 - 1);
  const std::size_t before = told.size();
  finder.Feed("aaaaa", "aaaaa");
  EXPECT_EQ(told.size(), 10000u / 64 + 1);
  EXPECT_EQ(told.back().offset + told.back().length, 10000);
  EXPECT_GT(told.size(), before);
  finder.Feed("a", "b");
  finder.Feed("aaaa", "aaaa");
  EXPECT_EQ(told.size(), 10000u / 64 + 1);  // four equal bytes: the next may still join it
  finder.Feed("a", "a");
  ASSERT_EQ(told.size(), 10000u / 64 + 2);
  EXPECT_EQ(told.back().offset, 10005);
  finder.Finish();
  EXPECT_EQ(told.size(), 10000u / 64 + 2);
}

}  // namespace
}  // namespace mendex
