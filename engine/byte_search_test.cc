#include "engine/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/temp_dir.h"

namespace mendex {
namespace {

// The search agrees with the plain one of the standard library on every input.
void ExpectAgreement(const std::string& bytes, const std::string& text) {
  EXPECT_EQ(ByteSearch(text).FoundIn(bytes), bytes.find(text) != std::string::npos)
      << bytes.size() << " bytes, a text of " << text.size();
}

TEST(ByteSearchTest, FindsTheTextWhereverItStands) {
  const std::string bytes = testing::SampleBytes(2000, 3);
  for (const std::size_t length : {1u, 2u, 3u, 16u, 48u, 67u}) {
    for (std::size_t at = 0; at + length <= bytes.size(); at += 37) {
      const std::string text = bytes.substr(at, length);
      ASSERT_TRUE(ByteSearch(text).FoundIn(bytes)) << length << " at " << at;
      std::string near_miss = text;
      near_miss[length / 2] = static_cast<char>(near_miss[length / 2] ^ 1);
      ExpectAgreement(bytes, near_miss);
    }
  }
}

TEST(ByteSearchTest, BytesMadeToDefeatTheQuickTestAreSearchedAsWell) {
  // A text of zeros around one 1, in a sea of zeros, and texts of few values in bytes of the
  // same few: the quick test passes almost everywhere.
  std::string pattern(67, '\0');
  pattern[33] = 1;
  std::string zeros(300000, '\0');
  ExpectAgreement(zeros, pattern);
  zeros[250000 + 33] = 1;
  ExpectAgreement(zeros, pattern);
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    const auto values = 1 + random() % 3;
    std::string bytes(1000 + random() % 5000, '\0');
    for (char& c : bytes) c = static_cast<char>('a' + random() % values);
    std::string text(1 + random() % 40, '\0');
    for (char& c : text) c = static_cast<char>('a' + random() % values);
    if (round % 3 == 0) bytes.replace(random() % (bytes.size() - text.size()), text.size(), text);
    ExpectAgreement(bytes, text);
    ExpectAgreement(text, bytes.substr(0, text.size() / 2 + 1));
  }
}

TEST(ByteSearchTest, TheLinearSearchFindsATextThatOverlapsItself) {
  // Bytes on which the quick test passes in every batch are searched step by step; near their
  // end, a part of the text breaks off, and the text follows, begun within that part or not:
  // the search must go on from the longest border of the part that the byte extends, not from
  // nothing nor from the first border whatever the byte.
  const struct {
    std::string text;
    std::string filler;  // the bytes before, repeated: the quick test passes, the text is absent
    std::string end;
  } cases[] = {
      {"aabaaab", "ab", "aabaabaaab"},    // "aabaa" breaks off; its border "aa" goes on
      {"aabaaaa", "aab", "aabaaabaaaa"},  // "aabaaa": its border "aa", found through "a"'s
      {"aaa", "aab", "aabaaa"},           // "aa" breaks off at a "b" that no border goes on with
  };
  for (const auto& c : cases) {
    std::string bytes;
    while (bytes.size() < 4000) bytes += c.filler;
    ASSERT_EQ(bytes.find(c.text), std::string::npos) << c.text;
    ExpectAgreement(bytes + c.end, c.text);
    std::string broken = c.end;
    broken.back() = 'z';
    ExpectAgreement(bytes + broken, c.text);
  }
}

}  // namespace
}  // namespace mendex
