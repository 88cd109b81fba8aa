#include "engine/near_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mendex {
namespace {

TEST(NearestMatchTest, FindsThePlaceWithTheFewestBytesDiffering) {
  // A file larger than one piece, with a run that straddles the first piece's end.
  std::string large(70000, 'x');
  large.replace(65530, 12, "Korvex 3.00A");
  const struct {
    const char* what;
    std::string file;
    std::string wanted;
    std::size_t most;
    std::optional<std::int64_t> offset;
    std::vector<std::size_t> differing;
  } cases[] = {
      {"one value typed wrong", "..Version 3.00A..", "Versiom 3.00A", 3, 2, {6}},
      {"an O for a zero", "..Version 3.00A..", "Version 3.O0A", 3, 2, {10}},
      {"two wrong", "..Version 3.00A..", "Wersion 3.01A", 3, 2, {0, 11}},
      {"the fewest wins over the first",
       "Versiox 3.0yA Version 3.0xA",
       "Version 3.00A",
       3,
       14,
       {11}},
      {"of equals the first", "abXd abcX", "abcd", 2, 0, {2}},
      {"too many differ", "..Version 3.00A..", "Vxxxxxn 3.00A", 3, std::nullopt, {}},
      {"the file holds it whole", "..Version 3.00A..", "Version 3.00A", 3, std::nullopt, {}},
      {"a file shorter than it", "Ver", "Version", 3, std::nullopt, {}},
      {"at the very end", "......Version", "Versiom", 1, 6, {6}},
      {"across the pieces", large, "Korvex 3.01A", 1, 65530, {10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<NearMatch> match = NearestMatch(SourceOf(c.file), c.wanted, c.most);
    ASSERT_EQ(match.has_value(), c.offset.has_value());
    if (!match) continue;
    EXPECT_EQ(match->offset, *c.offset);
    EXPECT_EQ(match->differing, c.differing);
  }
}

}  // namespace
}  // namespace mendex
