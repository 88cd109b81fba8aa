#include "engine/signature.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/session_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::RunEndingOf;
using testing::SampleBytes;

class VerifySignatureTest : public testing::SessionTest {
 protected:
  // Searches a file of `size` sample bytes, with the signature of `length` bytes written at
  // `at` (or nowhere when `at` is negative).
  testing::RunEnding Search(std::size_t size, long at, std::size_t length = 10) {
    session_.SearchText = std::string(length, '\x1a');
    session_.SearchText[0] = '\0';
    std::string bytes = SampleBytes(size);
    // The sample never holds a run of code 26, so the text stands only where it is put.
    if (at >= 0) bytes.replace(static_cast<std::size_t>(at), length, session_.SearchText);
    dir_.Write("A.EXE", bytes);
    files_.table().OpenBinary(kProbeFile, "A.EXE", Files::Scope::kInsideFolder);
    return RunEndingOf([&] { VerifySignature(session_, files_.table(), kProbeFile, "A.EXE"); });
  }
};

TEST_F(VerifySignatureTest, FindsTheSignatureAnywhereInTheFile) {
  const struct {
    std::size_t size;
    long at;
    std::size_t length;
  } cases[] = {
      {100, 0, 10},
      {100, 90, 10},         // ends at the last byte
      {10, 0, 10},           // the file is the signature alone
      {32760, 32700, 60},    // so is the last chunk
      {32750, 32740, 10},    // one read of the whole file
      {32751, 32705, 10},    // straddles the end of the first chunk
      {32751, 32741, 10},    // in the second chunk, at the last byte
      {200000, 130795, 10},  // straddles a later chunk boundary (4 * 32700 + 5)
      {200000, 199990, 10},
      // Just past the first chunk and the second, where the next chunk starts: a step back of
      // one byte less would miss them.
      {70000, 32700, 10},
      {70000, 65400, 10},
      {70000, 32700, 2},
      {70000, 65400, 2},
      {70000, 32699, 2},
      {70000, 32700, 1},
      {70000, 32699, 1},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Search(c.size, c.at, c.length).returned)
        << c.size << " bytes, " << c.length << " at " << c.at;
    files_.table().Close(kProbeFile);
  }
}

TEST_F(VerifySignatureTest, FindsItAtEveryPositionAndNotWhereOnlyItsEndsMatch) {
  // Positions on both sides of every batch of bytes the search tests at once, for texts of one,
  // two and ten bytes; and a near miss, whose first and last bytes match, at each of them.
  for (const std::size_t length : {1u, 2u, 10u}) {
    for (std::size_t at = 0; at + length <= 300; ++at) {
      SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(at));
      ASSERT_TRUE(Search(300, static_cast<long>(at), length).returned);
      files_.table().Close(kProbeFile);
      if (length < 3) continue;
      std::string near_miss = session_.SearchText;
      near_miss[length / 2] = 'Q';
      std::string bytes = SampleBytes(300);
      bytes.replace(at, length, near_miss);
      dir_.Write("A.EXE", bytes);
      files_.table().OpenBinary(kProbeFile, "A.EXE", Files::Scope::kInsideFolder);
      ASSERT_EQ(RunEndingOf([&] {
                  VerifySignature(session_, files_.table(), kProbeFile, "A.EXE");
                }).exit_status,
                kExitTerminated);
      files_.table().CloseAll();
    }
  }
}

TEST_F(VerifySignatureTest, ReportsAFileWithoutTheSignature) {
  const testing::RunEnding ending = Search(32751, -1);
  EXPECT_EQ(ending.exit_status, kExitTerminated);
  ASSERT_TRUE(ending.end.has_value());
  EXPECT_EQ(ending.end->refusal, Refusal::kSignatureMissing);
  EXPECT_EQ(ending.end->file, "A.EXE");
  EXPECT_EQ(dir_.Read("A.EXE"), SampleBytes(32751));
}

TEST_F(VerifySignatureTest, AFileShorterThanTheSignatureDoesNotHoldIt) {
  EXPECT_EQ(Search(9, -1).exit_status, kExitTerminated);
}

TEST_F(VerifySignatureTest, ALongSignatureOverflowsTheChunkLengthOfALargeFile) {
  EXPECT_EQ(Search(32751, 0, 68).failure, kOverflow);
  files_.table().Close(kProbeFile);
  EXPECT_TRUE(Search(32750, 32682, 68).returned);  // one read: no chunk length is formed
  files_.table().Close(kProbeFile);
  EXPECT_TRUE(Search(32760, 32693, 67).returned);  // the first read stops at the end
  files_.table().Close(kProbeFile);
  EXPECT_EQ(Search(32760, -1, 67).exit_status, kExitTerminated);
}

TEST_F(VerifySignatureTest, ComparesBytesExactlyWithoutLetterCase) {
  session_.SearchText = "Korvex";
  dir_.Write("A.EXE", "xxKORVEXxx");
  files_.table().OpenBinary(kProbeFile, "A.EXE", Files::Scope::kInsideFolder);
  EXPECT_EQ(RunEndingOf([&] {
              VerifySignature(session_, files_.table(), kProbeFile, "A.EXE");
            }).exit_status,
            kExitTerminated);
}

}  // namespace
}  // namespace mendex
