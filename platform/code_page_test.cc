/*
 * Checks the upper-casing rule and both terminal renderings of code page 437, mostly by running
 * through all 256 byte values. The glyph table is held against known samples, against the rule
 * that controls stay off the terminal, and against iconv for the upper half. CodePoints decodes
 * what AppendShown produced in UTF-8, so that those tests judge characters and not single bytes.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

namespace mendex {
namespace {

TEST(UpperCasedTest, ChangesSmallLettersAndTheSevenAccentedOnesOnly) {
  EXPECT_EQ(UpperCased("abc.pat xyz 09-_'~"), "ABC.PAT XYZ 09-_'~");
  // The two strings pair up by position: 0x84 becomes 0x8E, 0x94 becomes 0x99, and so on.
  EXPECT_EQ(UpperCased("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  // Every other byte, the already capital ones and the other accented ones included, stays.
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    // The std::string leaves out the literal's closing null, so find does not match code 0 and
    // that byte is tested too.
    if ((code >= 'a' && code <= 'z') ||
        std::string("\x84\x94\x81\x82\xA4\x86\x87").find(c) != std::string::npos) {
      continue;
    }
    EXPECT_EQ(UpperCasedChar(c), c) << "code " << code;
  }
  // The explicit length 3 puts the null inside the string; a conversion that stopped at it would
  // lose the "B".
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
    // An empty result would pass the loop over its bytes below without one check.
    ASSERT_FALSE(shown.empty()) << code;
    if (code == 7 || code == 9 || code == 10 || code == 13) {
      EXPECT_EQ(shown, std::string(1, static_cast<char>(code)));
      continue;
    }
    for (const char c : shown) {
      // Where char is signed, UTF-8 bytes from 128 up are negative, so the cast is needed before
      // comparing with 32.
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 && c != 127) << code;
    }
  }
}

TEST(Cp437CharacterTest, BytesFrom128To255AreTheCharactersTheSystemsTableGives) {
  iconv_t from_cp437 = ::iconv_open("UTF-8", "CP437");
  if (from_cp437 == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP437 here";
  // The lower half is left out because pictures stand there for control bytes: code 27 is an arrow
  // here, but ESC in a conversion table.
  for (int code = 128; code < 256; ++code) {
    char in = static_cast<char>(code);
    char out[8] = {};
    // iconv advances these pointers and lowers the counts, so each round sets them up afresh.
    char* in_at = &in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(::iconv(from_cp437, &in_at, &in_left, &out_at, &out_left),
              static_cast<std::size_t>(-1))
        << code;
    // The room used up is the length of the character: two bytes written leave out_left at 6 of 8.
    EXPECT_EQ(Cp437Character(static_cast<unsigned char>(code)),
              std::string(out, sizeof out - out_left))
        << code;
  }
  ::iconv_close(from_cp437);
}

// The code points of UTF-8 `text`, or nothing when it is not UTF-8.
std::optional<std::vector<char32_t>> CodePoints(const std::string& text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Bytes 0x80 to 0xC1 get length 0, as they are continuation bytes or leads that could only
    // begin overlong forms.
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
    // The shift leaves a lead's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4. For C3 A9
    // the lead gives 3, and the next byte makes it 0xE9.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(point);
    i += static_cast<std::size_t>(length);
  }
  return points;
}

TEST(AppendShownTest, NoByteOfAnyTextReachesATerminalAsAControl) {
  std::string every_byte;
  for (int code = 0; code < 256; ++code) every_byte += static_cast<char>(code);

  std::string utf8;
  AppendShown(utf8, every_byte, TerminalCharset::kUtf8);
  const std::optional<std::vector<char32_t>> points = CodePoints(utf8);
  ASSERT_TRUE(points.has_value());
  ASSERT_EQ(points->size(), 256u);  // one character for each byte
  for (const char32_t point : *points) {
    const bool passes = point == 7 || point == 9 || point == 10 || point == 13;
    // The range 0x80 to 0x9F is tested on code points, since UTF-8 uses such bytes inside ordinary
    // characters: "É" is C3 89, yet its point is 0xC9.
    EXPECT_TRUE(passes || (point >= 32 && point != 127 && (point < 0x80 || point > 0x9F)))
        << std::hex << static_cast<unsigned>(point);
  }

  // A name shows no control byte at all: its tab, line feed, return and bell are pictures too.
  std::string name;
  AppendShown(name, every_byte, TerminalCharset::kUtf8, ShownAs::kName);
  const std::optional<std::vector<char32_t>> name_points = CodePoints(name);
  ASSERT_TRUE(name_points.has_value());
  ASSERT_EQ(name_points->size(), 256u);
  for (const char32_t point : *name_points) {
    EXPECT_TRUE(point >= 32 && point != 127 && (point < 0x80 || point > 0x9F))
        << std::hex << static_cast<unsigned>(point);
  }
  std::string bell_to_line_feed;
  // Backspace has its picture in the main table, while the other four take theirs from
  // PictureOfControl.
  AppendShown(bell_to_line_feed, "\a\b\t\n\r", TerminalCharset::kUtf8, ShownAs::kName);
  EXPECT_EQ(bell_to_line_feed, "•◘○◙♪");

  std::string ascii;
  AppendShown(ascii, every_byte, TerminalCharset::kAscii);
  ASSERT_EQ(ascii.size(), 256u);
  for (const char c : ascii) EXPECT_TRUE(c >= 32 && c < 127) << int{c};
  // Output has one character per byte and every_byte holds each code at its own index, so 95
  // characters from 32 cover codes 32 to 126.
  EXPECT_EQ(ascii.substr(32, 95), every_byte.substr(32, 95));  // printable ASCII as it is
}

TEST(AppendShownTest, InAsciiBoxesKeepTheirShapeAndTheRestIsAQuestionMark) {
  // In the last case ESC and BEL each become "?", and so do 0x9B and 0x9D, which lie below the box
  // range starting at 0xB0; the harmless letters between them stay.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"M\x81ller \xc9\xcd\xbb", "M?ller +=+"},
      {"\xda\xc4\xbf\r\n\xb3 \xb3\n\xc0\xc4\xd9", "+-+??| |?+-+"},
      {"\xb0\xb1\xb2\xdb\xdc\xdf", "######"},
      {"\x1b]0;title\x07\x1b[2J\x9b\x9d", "?]0;title??[2J??"},
  };
  for (const auto& c : cases) {
    std::string shown;
    AppendShown(shown, c.text, TerminalCharset::kAscii);
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
}  // namespace mendex
