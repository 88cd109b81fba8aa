#include "engine/byte_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"

namespace mendex {
namespace {

template <typename Int>
int FailureOfReading(const std::string& text) {
  try {
    ReadNumber<Int>(text);
  } catch (const PlatformFailure& failure) {
    return failure.number;
  }
  return 0;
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
  for (const char* text : {"2147483648", "-2147483649", "1E10", "1E999999999999"}) {
    EXPECT_EQ(FailureOfReading<Int32>(text), kOverflow) << text;
  }
  EXPECT_EQ(FailureOfReading<Int16>("&HFFFF"), 0);  // radix numbers always fit
}

// The values a byte list delivers to DataBytes declared with `count` slots.
struct Delivered {
  std::vector<Int16> stored;
  Int16 parsed;
};

Delivered ParseDataList(const std::string& list, Int16 count = 10) {
  PatchSession session;
  session.DataKind = "D";
  session.DataCount = count;
  session.DataBytes.Allocate(count);
  ParseByteList(session, list);
  Delivered delivered{{}, session.DataBytesParsed};
  for (int i = 1; i <= std::min<int>(count, session.DataBytesParsed); ++i) {
    delivered.stored.push_back(session.DataBytes.At(i));
  }
  return delivered;
}

TEST(ParseByteListTest, ReadsFurtherItemsOnlyWhileTheRestHoldsADigit) {
  using Values = std::vector<Int16>;
  const struct {
    std::string list;
    Values values;
  } cases[] = {
      {"205,33,,&H1F,X", Values{205, 33, 0, 31}},  // the rest "X" has no digit
      {"", Values{0}},                             // the first item is always delivered
      {"X", Values{0}},
      {"1,2,", Values{1, 2}},
      {" 1, 2", Values{1, 2}},
      {"1 2", Values{1}},
      {"1,,2", Values{1, 0, 2}},
      {"1,X,2", Values{1, 0, 2}},
      {"&HFF,&HFE", Values{255}},
      {"&HFF,254", Values{255, 254}},
      {"&H1F,&H2F", Values{31, 47}},
      {"65.5,66.5,1E2", Values{66, 66, 100}},
      {"-1,256,300", Values{-1, 256, 300}},  // stored as read; applying the block judges them
  };
  for (const auto& c : cases) {
    const Delivered delivered = ParseDataList(c.list);
    EXPECT_EQ(delivered.stored, c.values) << '"' << c.list << '"';
    EXPECT_EQ(delivered.parsed, static_cast<Int16>(c.values.size())) << '"' << c.list << '"';
  }
}

TEST(ParseByteListTest, CountsValuesBeyondTheDeclaredCountWithoutStoringThem) {
  PatchSession session;
  session.DataKind = "M";
  session.MatchCount = 2;
  session.MatchBytes.Allocate(2);
  ParseByteList(session, "1,2,3");
  EXPECT_EQ(session.MatchBytesParsed, 3);
  EXPECT_EQ(session.MatchBytes.At(1), 1);
  EXPECT_EQ(session.MatchBytes.At(2), 2);
  ParseByteList(session, "4");  // a continuation line goes on counting
  EXPECT_EQ(session.MatchBytesParsed, 4);
  EXPECT_EQ(session.DataBytesParsed, 0);
}

TEST(ParseByteListTest, SignatureValuesMustBeBytes) {
  PatchSession session;
  session.DataKind = "F";
  ParseByteList(session, "77,90,0,144,&H9F");
  EXPECT_EQ(session.SearchText, std::string("MZ\0\x90\x9F", 5));
  for (const char* list : {"256", "-1", "1,300"}) {
    try {
      ParseByteList(session, list);
      ADD_FAILURE() << list << " was accepted";
    } catch (const PlatformFailure& failure) {
      EXPECT_EQ(failure.number, kInvalidArgument) << list;
    }
  }
  try {
    ParseByteList(session, "32768");
    ADD_FAILURE() << "32768 was accepted";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.number, kOverflow);
  }
}

}  // namespace
}  // namespace mendex
