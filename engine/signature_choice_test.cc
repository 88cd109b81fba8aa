#include "engine/signature_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::SampleBytes;

// Where `run` stands in `bytes`, or npos.
std::size_t Place(const std::string& bytes, const std::optional<std::string>& run) {
  return run ? bytes.find(*run) : std::string::npos;
}

// ChooseSignature over byte strings.
std::optional<std::string> Choose(const std::string& original, const std::string& fixed,
                                  std::size_t change, const std::vector<std::string>& others) {
  std::vector<FileSource> sources;
  sources.reserve(others.size());
  for (const std::string& other : others) sources.push_back(SourceOf(other));
  std::vector<const FileSource*> pointers;
  pointers.reserve(sources.size());
  for (const FileSource& source : sources) pointers.push_back(&source);
  return ChooseSignature(SourceOf(original), SourceOf(fixed), static_cast<std::int64_t>(change),
                         pointers);
}

bool Holds(const std::vector<std::string>& files, const std::string& run) {
  std::vector<FileSource> sources;
  sources.reserve(files.size());
  for (const std::string& file : files) sources.push_back(SourceOf(file));
  std::vector<const FileSource*> pointers;
  pointers.reserve(sources.size());
  for (const FileSource& source : sources) pointers.push_back(&source);
  return EveryFileHolds(pointers, run);
}

std::size_t Distinct(const std::string& run) {
  return std::set<char>(run.begin(), run.end()).size();
}

// Whether the 48 bytes at `at` may be a signature: beyond the header, unchanged by the fix, and
// with 8 distinct values in each 16 of them.
bool Fits(const std::string& original, const std::string& fixed, std::size_t at) {
  if (at + 48 > original.size() || (original.size() > 512 + 48 && at < 512)) return false;
  if (original.compare(at, 48, fixed, at, 48) != 0) return false;
  for (std::size_t piece = at; piece < at + 48; piece += 16) {
    if (Distinct(original.substr(piece, 16)) < 8) return false;
  }
  return true;
}

// Checks that `chosen` fits and that no run nearer to `change` does.
void ExpectNearestThatFits(const std::string& original, const std::string& fixed,
                           std::size_t change, const std::optional<std::string>& chosen) {
  ASSERT_TRUE(chosen.has_value()) << change;
  ASSERT_EQ(chosen->size(), 48u);
  const std::size_t at = Place(original, chosen);
  ASSERT_TRUE(Fits(original, fixed, at)) << at;
  auto distance = [&](std::size_t place) {
    return place + 48 <= change ? change - (place + 48) : place - change;
  };
  for (std::size_t place = 0; place + 48 <= original.size(); ++place) {
    if (distance(place) < distance(at)) {
      ASSERT_FALSE(Fits(original, fixed, place)) << place;
    }
  }
}

TEST(ChooseSignatureTest, TakesTheNearestVariedRunToTheFirstChangeBeyondTheHeader) {
  const std::string original = SampleBytes(20000, 1);
  const struct {
    std::size_t change;
    std::size_t place;  // where the signature starts
  } cases[] = {
      {10000, 10000 - 48},  // the run just before the change
      {100, 512},           // within the header: the first run after it
      {520, 521},           // the run before would start in the header: the one after
      {19999, 19999 - 48},
  };
  for (const auto& c : cases) {
    std::string fixed = original;
    fixed[c.change] = static_cast<char>(~fixed[c.change]);
    const std::optional<std::string> chosen = Choose(original, fixed, c.change, {});
    ExpectNearestThatFits(original, fixed, c.change, chosen);
    EXPECT_EQ(Place(original, chosen), c.place) << c.change;
    EXPECT_NE(fixed.find(*chosen), std::string::npos);
  }
}

TEST(ChooseSignatureTest, PassesOverChangedBytesAndRunsWithoutVariety) {
  std::string original = SampleBytes(8000, 2);
  original.replace(3000, 400, std::string(400, '\0'));  // a table of zeros around the change
  for (std::size_t i = 0; i < 200; ++i) original[3600 + i] = static_cast<char>(i % 4);
  std::string fixed = original;
  fixed[3200] = 'X';
  for (std::size_t at = 3400; at < 3410; ++at) fixed[at] = 'Y';  // a second change, after
  ExpectNearestThatFits(original, fixed, 3200, Choose(original, fixed, 3200, {}));
}

TEST(ChooseSignatureTest, ASmallFileHasNoHeaderToPassOver) {
  const std::string original = SampleBytes(300, 3);
  std::string fixed = original;
  fixed[100] = static_cast<char>(~fixed[100]);
  EXPECT_EQ(Place(original, Choose(original, fixed, 100, {})), 100u - 48);
}

TEST(ChooseSignatureTest, WithOtherFilesTheRunMustBeInEachOfThem) {
  const std::string common = SampleBytes(40, 7);
  const std::string original = SampleBytes(5000, 1) + common + SampleBytes(3000, 2);
  std::string fixed = original;
  fixed[6000] = static_cast<char>(~fixed[6000]);
  const std::string other = SampleBytes(100, 3) + common + SampleBytes(9000, 4);
  std::string other_fixed = other;
  other_fixed[50] = 'Z';
  const std::optional<std::string> chosen = Choose(original, fixed, 6000, {other, other_fixed});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->size(), 16u);
  // The common run's last sixteen bytes are the nearest to the change.
  EXPECT_EQ(*chosen, common.substr(24, 16));
  EXPECT_TRUE(Holds({original, fixed, other, other_fixed}, *chosen));
  // The runs right before the change, in the last of the other files alone, are not held by
  // every one of them.
  const std::string last_only = other_fixed + original.substr(5900, 100);
  EXPECT_EQ(Choose(original, fixed, 6000, {other, last_only}), common.substr(24, 16));

  // Only nine bytes are common: a run of eight of them will do.
  const std::string nine = "QRSTUVWXY";
  const std::string short_original = SampleBytes(3000, 5) + nine + SampleBytes(3000, 6);
  std::string short_fixed = short_original;
  short_fixed[4000] = 'Z';
  const std::string short_other = SampleBytes(2000, 8) + nine + SampleBytes(100, 9);
  const std::optional<std::string> eight = Choose(short_original, short_fixed, 4000, {short_other});
  ASSERT_TRUE(eight.has_value());
  EXPECT_EQ(*eight, nine.substr(1, 8));

  // Nothing common at all.
  EXPECT_FALSE(Choose(original, fixed, 6000, {SampleBytes(3000, 11)}).has_value());
  EXPECT_FALSE(Choose("short", "shorT", 4, {}).has_value());
  EXPECT_FALSE(Holds({original, "no such run"}, common));
}

TEST(ChooseSignatureTest, ARunThatCrossesTheEdgeOfAPieceOfTheOtherFileIsHeld) {
  // The other file is read 4 MiB at a time; every run of sixteen of the common bytes crosses
  // the first edge.
  constexpr std::size_t kPiece = 4 << 20;
  const std::string common = SampleBytes(24, 7);
  const std::string original = SampleBytes(5000, 1) + common + SampleBytes(3000, 2);
  std::string fixed = original;
  fixed[6000] = static_cast<char>(~fixed[6000]);
  // Zeros around them: the sample bytes of every seed are one sequence from another start, and
  // 4 MiB of it hold the common bytes elsewhere too.
  const std::string other = std::string(kPiece - 12, '\0') + common + std::string(1000, '\0');
  EXPECT_EQ(Choose(original, fixed, 6000, {other}), common.substr(8, 16));
  EXPECT_TRUE(Holds({other}, common));
}

TEST(ChooseSignatureTest, FarFromTheChangeTheSharedRunNearestToItIsTaken) {
  // Two runs the other file holds, both too far from the change to be among the runs looked at
  // around it: the one nearer the change is taken, not the first in the file.
  constexpr std::size_t kMiB = 1 << 20;
  const std::string far = SampleBytes(200, 21);
  const std::string nearer = SampleBytes(200, 22);
  std::string original(20 * kMiB, '\0');
  original.replace(1 * kMiB, far.size(), far);
  original.replace(14 * kMiB, nearer.size(), nearer);
  std::string fixed = original;
  const std::size_t change = 19 * kMiB + kMiB / 2;
  fixed[change] = 'X';
  const std::string other = std::string(5000, '\0') + far + std::string(5000, '\0') + nearer;
  const std::optional<std::string> chosen = Choose(original, fixed, change, {other});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_NE(nearer.find(*chosen), std::string::npos);
}

}  // namespace
}  // namespace mendex
