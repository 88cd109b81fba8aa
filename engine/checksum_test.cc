#include "engine/checksum.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"
#include "testing/ending.h"

namespace mendex {
namespace {

// A text whose character codes add up to `total`.
std::string TextTotalling(int total) {
  std::string text(static_cast<std::size_t>(total / 255), static_cast<char>(255));
  if (total % 255 != 0) text += static_cast<char>(total % 255);
  return text;
}

TEST(ChecksumTest, SubtractsTwiceEveryCharacterCodeAndReducesModulo32768) {
  const struct {
    int total;
    Int32 sum;
    Int16 checksum;
  } cases[] = {
      {0, 0, 0},
      {198, -396, -396},  // "ABC"
      {16383, -32766, -32766},
      {16384, -32768, 0},
      {16385, -32770, -2},
      {40000, -80000, -14464},
  };
  for (const auto& c : cases) {
    PatchSession session;
    AddToChecksum(session, TextTotalling(c.total));
    EXPECT_EQ(session.ChecksumSum, c.sum) << c.total;
    EXPECT_EQ(BlockChecksum(session), c.checksum) << c.total;
  }
}

TEST(ChecksumTest, AddsUpOverTheLinesOfABlock) {
  PatchSession session;
  for (const char* line : {"S4096:3:217:", "M3:1:117,10", "144", "D235,1,144"}) {
    AddToChecksum(session, line);
  }
  EXPECT_EQ(session.ChecksumSum, -3850);
  EXPECT_EQ(BlockChecksum(session), -3850);
  AddToChecksum(session, "");
  EXPECT_EQ(session.ChecksumSum, -3850);
}

TEST(ChecksumTest, ASumBeyond32BitsIsAnOverflowNotAWrap) {
  PatchSession session;
  session.ChecksumSum = -2147483000;
  EXPECT_EQ(testing::EndingOf([&] {
              AddToChecksum(session, std::string(2, static_cast<char>(255)));
            }).failure,
            kOverflow);
}

}  // namespace
}  // namespace mendex
