#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace mendex {
namespace {

TEST(UpperCasedTest, ChangesSmallLettersAndTheSevenAccentedOnesOnly) {
  EXPECT_EQ(UpperCased("abc.pat xyz 09-_'~"), "ABC.PAT XYZ 09-_'~");
  EXPECT_EQ(UpperCased("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  // Every other byte, the already capital ones and the other accented ones included, stays.
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    if ((code >= 'a' && code <= 'z') ||
        std::string("\x84\x94\x81\x82\xA4\x86\x87").find(c) != std::string::npos) {
      continue;
    }
    EXPECT_EQ(UpperCasedChar(c), c) << "code " << code;
  }
  EXPECT_EQ(UpperCased(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(Cp437CharacterTest, ShowsEveryByteAsTheConsoleOfCodePage437Did) {
  const struct {
    unsigned char code;
    std::string shown;
  } known[] = {
      {0x81, "ü"},      {0xC9, "╔"}, {0xDB, "█"}, {0x1B, "←"}, {0x7F, "⌂"},
      {0xE1, "ß"},      {0x01, "☺"}, {0x08, "◘"}, {0x80, "Ç"}, {0xB0, "░"},
      {0xFF, "\u00a0"}, {'A', "A"},  {' ', " "},
  };
  for (const auto& k : known) EXPECT_EQ(Cp437Character(k.code), k.shown) << int{k.code};
  // TAB, LF, CR and BEL do what they always did; no other byte reaches the terminal as a
  // control character, and every character is one of UTF-8 (no byte below 32 or 127 in it).
  for (int code = 0; code < 256; ++code) {
    const std::string_view shown = Cp437Character(static_cast<unsigned char>(code));
    ASSERT_FALSE(shown.empty()) << code;
    if (code == 7 || code == 9 || code == 10 || code == 13) {
      EXPECT_EQ(shown, std::string(1, static_cast<char>(code)));
      continue;
    }
    for (const char c : shown) {
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 && c != 127) << code;
    }
  }
}

}  // namespace
}  // namespace mendex
