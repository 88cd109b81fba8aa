#include "engine/signature_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::SampleBytes;

int Count(const std::string& bytes, const std::string& run) {
  int count = 0;
  for (std::size_t at = bytes.find(run); at != std::string::npos; at = bytes.find(run, at + 1)) {
    ++count;
  }
  return count;
}

TEST(ChooseSignatureTest, TakesSixteenBytesThatOccurOnceInEveryFile) {
  const std::string common = SampleBytes(40, 7);
  const std::string a = SampleBytes(5000, 1) + common + SampleBytes(3000, 2);
  const std::string b = SampleBytes(100, 3) + common + SampleBytes(9000, 4);
  std::string a_fixed = a;
  a_fixed.replace(10, 20, SampleBytes(20, 5));
  const std::optional<std::string> signature = ChooseSignature({a, b, a_fixed});
  ASSERT_TRUE(signature.has_value());
  EXPECT_EQ(signature->size(), 16u);
  for (const std::string& file : {a, b, a_fixed}) EXPECT_EQ(Count(file, *signature), 1);
}

TEST(ChooseSignatureTest, TakesAShorterOrARepeatedRunOnlyWhenThereIsNoBetter) {
  // Only nine bytes are common to both.
  const std::string nine = "QRSTUVWXY";
  const std::optional<std::string> short_one =
      ChooseSignature({"aaaa" + nine + "bbbbbbbbbbbbbbbbbbbbbbbbb", "cccccccccc" + nine + "dd"});
  ASSERT_TRUE(short_one.has_value());
  EXPECT_EQ(*short_one, nine);
  // Only a run of one byte repeated is common: it will do.
  const std::optional<std::string> zeros = ChooseSignature(
      {SampleBytes(300, 1) + std::string(20, '\0'), std::string(30, '\0') + SampleBytes(300, 2)});
  ASSERT_TRUE(zeros.has_value());
  EXPECT_EQ(*zeros, std::string(16, '\0'));
  // Nothing common at all, or a file shorter than eight bytes.
  EXPECT_FALSE(ChooseSignature({SampleBytes(3000, 1), SampleBytes(3000, 2)}).has_value());
  EXPECT_FALSE(ChooseSignature({"short", "short"}).has_value());
}

}  // namespace
}  // namespace mendex
