/*
 * Checks the ends that outcome.cc builds against a bare PatchSession, with no platform or files:
 * first the value PatchDataErrorEnd returns, then the one Refuse throws.
 */
#include "diagnostics/outcome.h"

#include <gtest/gtest.h>

#include "testing/run_ending.h"

namespace mendex {
namespace {

TEST(OutcomeTest, APatchDataErrorIsPlacedAtItsLineOrAtItsBlocksSLine) {
  PatchSession session;
  // Lower case, so that the upper-casing of the shown line can be seen below.
  session.CurrentLine = "m12";
  session.CurrentLineNumber = 12;
  // Differs from the current line, 12, so that an end placed at the wrong one of the two fails.
  session.PendingBlock.LineNumber = 9;
  session.PendingBlock.MatchCount = 3;
  session.PendingBlock.MatchBytesParsed = 4;
  // 2002 and 2005 are the two ends of the range placed at the S line; 2001 lies just below it, and
  // 2008 and 2013 above.
  const struct {
    Int16 code;
    Int32 line;
  } cases[] = {{kMissingOperandPart, 12}, {kMatchLineOutsideBlock, 12},
               {kNoBlockBytes, 9},        {kMatchCountMismatch, 9},
               {kChecksumMismatch, 9},    {kOffsetFieldStartsWithP, 12}};
  for (const auto& c : cases) {
    const RunEnd end = PatchDataErrorEnd(session, c.code);
    EXPECT_EQ(end.kind, RunEnd::Kind::kPatchDataError);
    EXPECT_EQ(end.line, c.line) << c.code;
    EXPECT_EQ(end.exit_status(), kExitPatchDataError);
  }
  // 2001 shows its line as the dispatcher leaves it; 2003 what the block declares and gives.
  EXPECT_EQ(PatchDataErrorEnd(session, kMissingOperandPart).text, "M12");
  const RunEnd counts = PatchDataErrorEnd(session, kMatchCountMismatch);
  EXPECT_EQ(counts.declared, 3);
  EXPECT_EQ(counts.given, 4);
}

TEST(OutcomeTest, ARefusalEndsWithoutANumber) {
  PatchSession session;
  session.CurrentLineNumber = 4;
  // Refuse does not return, so it runs inside a helper that hands its end back as a value.
  const testing::RunEnding ending =
      testing::RunEndingOf([&] { Refuse(session, Refusal::kSignatureMissing, "A.EXE"); });
  ASSERT_TRUE(ending.end.has_value());
  EXPECT_EQ(ending.exit_status, kExitTerminated);
  EXPECT_EQ(ending.end->file, "A.EXE");
  EXPECT_EQ(ending.end->line, 4);
  // Refuse sets no error number, hence the 0.
  EXPECT_EQ(ending.reported, 0);
}

}  // namespace
}  // namespace mendex
