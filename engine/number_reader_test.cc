#include "engine/number_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "testing/ending.h"

namespace mendex {
namespace {

template <typename Int>
int FailureOfReading(const std::string& text) {
  return testing::EndingOf([&] { ReadNumber<Int>(text); }).failure;
}

TEST(ReadNumberTest, ReadsTheNumberSyntax) {
  const struct {
    std::string text;
    Int32 value;
  } cases[] = {
      // decimal
      {"12", 12},
      {"+7", 7},
      {"-3", -3},
      {"007", 7},
      {"0000000000000000000001", 1},  // more digits than the quick way takes
      {"-000000000000000000000012", -12},
      {"123456789012345678E-16", 12},
      {"1E3", 1000},
      {"2D2", 200},
      {"1e2", 100},
      {"2d1", 20},
      {"25X", 25},
      {"12:5", 12},
      {"1,2", 1},
      {"1 2", 1},
      {"- 5", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {".", 0},
      {"E5", 0},
      {"ABC", 0},
      {"  +12abc", 12},
      {" \t\n9", 9},
      {"\r9", 0},
      {"1.2.3", 1},
      {".5", 0},
      {".51", 1},
      {"1.E1", 10},
      {"5E", 5},
      {"5E+", 5},
      {"15E-1", 2},
      {"1E-400", 0},
      {"1E-999999", 0},  // a tiny exponent is 0 at once, however many zeros it stands for
      {"1E-9999999", 0},
      {"6E-1", 1},
      {"5E-1", 0},
      {"51E-2", 1},
      {"5E-2", 0},
      {"0E400", 0},
      {"1.5", 2},
      // half to even, and never a binary fraction error
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"-3.5", -4},
      {"0.4", 0},
      {"0.5", 0},
      {"-0.5", 0},
      {"0.5000000000000000001", 1},
      {"65.5", 66},
      {"66.5", 66},
      {"2.4999999999999999999", 2},
      {"-32768.5", -32768},
      // radix forms: an unsigned 16-bit number read as a signed one
      {"&HFF", 255},
      {"&H7FFF", 32767},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H10000", 0},
      {"&17", 15},
      {"&O17", 15},
      {"&Q17", 15},
      {"&B101", 5},
      {"&9", 0},
      {"&H", 0},
      {"&HG", 0},
      {"&10", 8},
      {"&", 0},
      {"&hff", 255},
      {" &H1F,", 31},
      {"&B102", 2},
      {"&HFFFF0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNumber<Int32>(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ReadNumberTest, AValueOutsideItsWidthIsAnOverflow) {
  EXPECT_EQ(ReadNumber<Int16>("32767"), 32767);
  EXPECT_EQ(ReadNumber<Int16>("-32768"), -32768);
  EXPECT_EQ(ReadNumber<Int16>("32767.4"), 32767);
  EXPECT_EQ(ReadNumber<Int32>("2147483647"), 2147483647);
  EXPECT_EQ(ReadNumber<Int32>("-2147483648"), -2147483647 - 1);
  for (const char* text : {"32768", "-32769", "32767.5", "1E5", "99999999999999999999999"}) {
    EXPECT_EQ(FailureOfReading<Int16>(text), kOverflow) << text;
  }
  for (const char* text : {"2147483648", "-2147483649", "1E10", "1E999999", "1E999999999999"}) {
    EXPECT_EQ(FailureOfReading<Int32>(text), kOverflow) << text;
  }
  EXPECT_EQ(FailureOfReading<Int16>("&HFFFF"), 0);  // radix numbers always fit
}

TEST(ReadPlainNumberTest, AgreesWithTheGeneralReaderOnEveryForm) {
  // Each number as the whole text, then before a separator and more: the quick reader takes
  // it, or leaves it to the general one; where it takes it, the value, the failure of fitting it
  // into a field and the place where it ends are the general reader's, for either width.
  // clang-format off
  const std::vector<std::string> numbers = {
      "0", "7", "12", "255", "256", "007", "00000", "32767", "32768", "99999", "65535", "65536",
      "123456", "000001", "+7", "-3", "-0", " 5", "5 ", "\t5", "1.5", "2.5", "65.5", "1E2", "1e2",
      "2D2", "1E", "&HFF", "&HFFFF", "&17", "&B101", "", "X", "12abc", "5:", "5,", "1 2", "-", "+",
      "--5", "-32768", "-32769", "0.4", "1E-9999999", "2147483647", "2147483648", "-2147483648",
      "-2147483649", "999999999999999999", "9999999999999999999", "0000000000000000000000001",
  };
  // clang-format on
  for (const char separator : {',', ':'}) {
    for (const std::string& number : numbers) {
      for (const std::string& text : {number, number + separator + "1"}) {
        const std::size_t end = std::min(text.find(separator), text.size());
        const std::string before = text.substr(0, end);
        const std::optional<PlainNumber> plain = ReadPlainNumber(text, separator);
        if (!plain) continue;  // left to the general reader
        EXPECT_EQ(plain->length, end) << text;
        EXPECT_EQ(testing::EndingOf([&] { FitInt16(plain->value); }).failure,
                  FailureOfReading<Int16>(before))
            << text;
        EXPECT_EQ(testing::EndingOf([&] { FitInt32(plain->value); }).failure,
                  FailureOfReading<Int32>(before))
            << text;
        if (FailureOfReading<Int32>(before) == 0) {
          EXPECT_EQ(FitInt32(plain->value), ReadNumber<Int32>(before)) << text;
        }
      }
    }
  }
  // The quick reader takes the plain forms; it must, or it is no quicker.
  for (const std::string plain : {"0", "255", "007", "32767", "9,8", "999999999"}) {
    EXPECT_TRUE(ReadPlainNumber(plain, ',').has_value()) << plain;
  }
  EXPECT_EQ(ReadPlainNumber("12:34", ':')->value, 12);
  EXPECT_FALSE(ReadPlainNumber("12:34", ',').has_value());  // the other separator is text
}

TEST(NumberLengthTest, EndsWhereTheReaderStopsReading) {
  const struct {
    std::string text;
    std::size_t length;
  } cases[] = {
      {"1024", 4},   {"1O24", 1}, {"  +12abc", 5}, {"1.5", 3},     {"1.5.2", 3},
      {"1E3", 3},    {"1E", 2},   {"2D-2x", 4},    {"&HFF", 4},    {"&HFG", 3},
      {"&H", 2},     {"&9", 1},   {"&17", 3},      {"&HFFFFF", 7}, {"L01", 0},
      {"", 0},       {"  ", 2},   {"-", 0},        {"- 5", 0},     {"1 2", 1},
      {"117,10", 3}, {"12:5", 2}, {"\t\n7", 3},    {"E5", 0},      {"0.000005", 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberLength(c.text), c.length) << "'" << c.text << "'";
    // What it takes reads as the whole text does: what follows is ignored.
    if (c.text.find_first_of(",:") == std::string::npos && c.length <= 4) {
      EXPECT_EQ(ReadNumber<Int32>(c.text.substr(0, c.length)), ReadNumber<Int32>(c.text))
          << "'" << c.text << "'";
    }
  }
}

}  // namespace
}  // namespace mendex
