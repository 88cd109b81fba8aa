#include "engine/byte_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/number_reader.h"
#include "platform/failure.h"
#include "testing/ending.h"

namespace mendex {
namespace {

using testing::EndingOf;

// The values a byte list delivers to DataBytes declared with `count` slots.
struct Delivered {
  std::vector<Int16> stored;
  Int16 parsed;
};

Delivered ParseDataList(const std::string& list, Int16 count = 10) {
  Block block;
  block.DataKind = ListKind::kData;
  block.DataCount = count;
  block.DataBytes.Allocate(count);
  ParseByteList(list, ListOf(block));
  Delivered delivered{{}, block.DataBytesParsed};
  for (int i = 1; i <= std::min<int>(count, block.DataBytesParsed); ++i) {
    delivered.stored.push_back(block.DataBytes.At(i));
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

// What a list delivers, item by item through the general number reader: the items are split at
// commas, and an item is read only while the rest of the list holds a digit (the first always).
std::vector<Int16> ReadItemByItem(const std::string& list) {
  std::vector<Int16> values;
  for (std::size_t item = 0;;) {
    const std::size_t comma = list.find(',', item);
    values.push_back(ReadNumber<Int16>(std::string_view(list).substr(item, comma - item)));
    if (comma == std::string::npos) return values;
    item = comma + 1;
    if (list.find_first_of("0123456789", item) == std::string::npos) return values;
  }
}

TEST(ParseByteListTest, LongListsOfEveryFormReadAsTheGeneralReaderReadsThemItemByItem) {
  // Items of each length the list is read fastest at, and of forms next to them; every list of
  // up to four of them, then one of the endings, so that each form comes at every distance
  // from the list's end.
  const std::vector<std::string> items = {"0",     "7",  "42",  "255", "007", "1234",
                                          "32767", "",   " 5",  "5 ",  "12x", "123x",
                                          "&HFF",  "-1", "1.5", "1E2", "X"};
  const std::vector<std::string> endings = {"", ",", ", ", ",X", ",9", ",12,34,56,78"};
  std::vector<std::string> lists = {"1,22,133"};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& list : lists) {
      for (const std::string& item : items) longer.push_back(list + ',' + item);
    }
    for (const std::string& list : longer) {
      for (const std::string& ending : endings) {
        const std::string whole = list + ending;
        const std::vector<Int16> expected = ReadItemByItem(whole);
        const Delivered delivered = ParseDataList(whole, 20);
        ASSERT_EQ(delivered.stored, expected) << '"' << whole << '"';
        ASSERT_EQ(delivered.parsed, static_cast<Int16>(expected.size())) << '"' << whole << '"';
      }
    }
    lists = std::move(longer);
  }
}

TEST(ParseByteListTest, CountsValuesBeyondTheDeclaredCountWithoutStoringThem) {
  Block block;
  block.DataKind = ListKind::kMatch;
  block.MatchCount = 2;
  block.MatchBytes.Allocate(2);
  ParseByteList("1,2,3", ListOf(block));
  EXPECT_EQ(block.MatchBytesParsed, 3);
  EXPECT_EQ(block.MatchBytes.At(1), 1);
  EXPECT_EQ(block.MatchBytes.At(2), 2);
  ParseByteList("4", ListOf(block));  // a continuation line goes on counting
  EXPECT_EQ(block.MatchBytesParsed, 4);
  EXPECT_EQ(block.DataBytesParsed, 0);
}

TEST(ParseByteListTest, SignatureValuesMustBeBytes) {
  std::string signature;
  ParseByteList("77,90,0,144,&H9F", SignatureIn(signature));
  EXPECT_EQ(signature, std::string("MZ\0\x90\x9F", 5));
  for (const char* list : {"256", "-1", "1,300"}) {
    EXPECT_EQ(EndingOf([&] { ParseByteList(list, SignatureIn(signature)); }).failure,
              kInvalidArgument)
        << list;
  }
  EXPECT_EQ(EndingOf([&] { ParseByteList("32768", SignatureIn(signature)); }).failure, kOverflow);
}

}  // namespace
}  // namespace mendex
