#include "engine/checksum.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"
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
    Block session;
    AddToChecksum(session, TextTotalling(c.total));
    EXPECT_EQ(session.ChecksumSum, c.sum) << c.total;
    EXPECT_EQ(BlockChecksum(session), c.checksum) << c.total;
  }
}

TEST(ChecksumTest, AddsUpOverTheLinesOfABlock) {
  Block session;
  for (const char* line : {"S4096:3:217:", "M3:1:117,10", "144", "D235,1,144"}) {
    AddToChecksum(session, line);
  }
  EXPECT_EQ(session.ChecksumSum, -3850);
  EXPECT_EQ(BlockChecksum(session), -3850);
  AddToChecksum(session, "");
  EXPECT_EQ(session.ChecksumSum, -3850);
}

TEST(ChecksumTest, CountsEveryCharacterUpperCased) {
  // Block lines reach the checksum as they were typed: a small letter counts as its capital,
  // in code page 437 too, wherever it stands in the text.
  const struct {
    std::string typed;
    std::string upper;
  } cases[] = {
      {"m3:1:&h1f,&o17,1e2", "M3:1:&H1F,&O17,1E2"},
      {"s4096:3:217:-9", "S4096:3:217:-9"},
      {"D1,2\x84", "D1,2\x8e"},                                  // a umlaut: A umlaut
      {"\x87\x81\x94\x82\xa4\x86", "\x80\x9a\x99\x90\xa5\x8f"},  // the others
      {"\xe1z\xff", "\xe1Z\xff"},  // a byte from 'a' up that is no small letter stays as it is
      {"D&Ha,&H4", "D&HA,&H4"},    // 'a', the lowest small letter, in eight characters
      // Past the last eight characters that hold no small letter, in the few after them.
      {"D1,2,3,4,5,6,7,8,9,1e2", "D1,2,3,4,5,6,7,8,9,1E2"},
      {"D1,2,3,4,5,6,7\x84", "D1,2,3,4,5,6,7\x8e"},
      {"S4096:3:217:-9,1d2", "S4096:3:217:-9,1D2"},
  };
  for (const auto& c : cases) {
    Block typed;
    Block upper;
    AddToChecksum(typed, c.typed);
    AddToChecksum(upper, c.upper);
    EXPECT_EQ(typed.ChecksumSum, upper.ChecksumSum) << c.typed;
    EXPECT_NE(typed.ChecksumSum, 0);
  }
}

TEST(ChecksumTest, EveryByteAnywhereCountsAsItsUpperCasedCode) {
  // Each byte value at each place of texts of 1 to 17 characters, whether taken eight at a
  // time or one by one: the sum is that of the upper-cased codes, counted one at a time.
  for (std::size_t length = 1; length <= 17; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int code = 0; code < 256; ++code) {
        std::string text(length, '7');
        text[at] = static_cast<char>(code);
        Int32 expected = 0;
        for (const char c : text) expected -= 2 * static_cast<unsigned char>(UpperCasedChar(c));
        Block block;
        AddToChecksum(block, text);
        ASSERT_EQ(block.ChecksumSum, expected)
            << "byte " << code << " at " << at << " of " << length;
      }
    }
  }
}

TEST(ChecksumTest, ASumBeyond32BitsIsAnOverflowNotAWrap) {
  Block session;
  session.ChecksumSum = -2147483000;
  EXPECT_EQ(testing::EndingOf([&] {
              AddToChecksum(session, std::string(2, static_cast<char>(255)));
            }).failure,
            kOverflow);
}

}  // namespace
}  // namespace mendex
