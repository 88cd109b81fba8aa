// The patch sequence, seen from outside: the real binary in a fresh directory.
#include <algorithm>
#include <string>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Completion;
using testing::Lines;
using testing::MissingEndWarning;
using testing::Opening;

// Tests that depend on the exact bytes of a line end write FIX.PAT themselves and call Run; the
// others hand their lines to RunPatch. Outputs are compared whole, so a missing, extra or
// misplaced line fails a test.
class RunLoopTest : public testing::ProcessTest {};

// A lone quote is a comment with no text and shows as a blank line. A missing END only warns: the
// run still completes with status 0.
TEST_F(RunLoopTest, CommentsWithoutEndAreEchoedThenWarned) {
  const testing::ProcessResult result = RunPatch({"'Apply this patch only Once", "'"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Lines({"Apply this patch only Once", ""}) +
                               MissingEndWarning() + Completion());
  EXPECT_EQ(result.exit_status, 0);
}

// The empty line replaces 'x as the current line before the end of the file is found, and the
// warning depends on that last line alone.
TEST_F(RunLoopTest, AnEmptyLastLineIsReadAndTheWarningStillComes) {
  dir_.Write("FIX.PAT", "'x\r\n\r\n");
  EXPECT_EQ(Run({"FIX.PAT"}).output,
            Opening("FIX.PAT") + Lines({"x"}) + MissingEndWarning() + Completion());
}

// Were V9.9 handled, it would end the run with a version mismatch. Lower and mixed case count as
// END because the line is compared only after it has been handled.
TEST_F(RunLoopTest, NothingAfterTheEndLineIsRead) {
  EXPECT_EQ(RunPatch({"end", "V9.9", "'not shown"}).output, Opening("FIX.PAT") + Completion());
  // END with a blank after it, or before it, is no END line: the sequence goes on.
  EXPECT_EQ(RunPatch({"END ", " END", "'shown", "End"}).output,
            Opening("FIX.PAT") + Lines({"shown"}) + Completion());
}

// The one carriage return in this file makes the line feed plain text, so the V line's version
// runs on through END.
TEST_F(RunLoopTest, ALineFeedAloneDoesNotEndALine) {
  dir_.Write("FIX.PAT", "V1.1\nEND\r\n");
  const testing::ProcessResult result = Run({"FIX.PAT"});
  EXPECT_EQ(result.output,
            Opening("FIX.PAT") + testing::VersionMismatch("1.1\nEND") + testing::Terminated());
}

TEST_F(RunLoopTest, ALongRunShowsEveryLineInOrderAcrossAQuestion) {
  // Far more output than is gathered before it is written out, a question in the middle, and
  // blocks already present between the comments.
  dir_.Write("A.EXE", "abcdef");
  testing::Patch patch{"XA", "PA"};
  std::string expected = Opening("FIX.PAT");
  for (int i = 0; i < 30000; ++i) {
    const std::string comment =
        "Comment " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), '.');
    patch.Line("'" + comment);
    // The longest comment has 102 characters, so one split is enough: number 89 has 10 characters
    // and 89 dots, shown as 80 and 19.
    expected += comment.size() > 80 ? comment.substr(0, 80) + "\n" + comment.substr(80) + "\n"
                                    : comment + "\n";
    // Byte 1 of abcdef is already b (98), so the block changes nothing. Its message comes when the
    // next line settles it, before that line's own output.
    if (i % 1000 == 0) {
      patch.Block("S1:1:217:", {"D98"});
      expected += "This patch is already present in file A.EXE.\n";
    }
    if (i == 15000) {
      patch.Line("C3.00A");
      expected += testing::Compatibility("3.00A") + testing::kContinueQuestion + "Y\n";
    }
  }
  patch.Line("END");
  const testing::ProcessResult result = RunPatch(patch, "Y\n");
  // A mismatch here does not print both texts, each over a megabyte long; the size check below
  // gives a first clue.
  EXPECT_TRUE(result.output == expected + Completion());
  EXPECT_EQ(result.output.size(), expected.size() + Completion().size());
  EXPECT_EQ(result.exit_status, 0);
}

TEST_F(RunLoopTest, APatchFileWithUnixLineEndsIsReadLineByLine) {
  dir_.Write("A.EXE", "abcdef");
  std::string text = testing::Patch{"'Written on Linux", "XA", "PA"}
                         .Block("S2:1:217:", {"M1:1:99", "D67"})
                         .Line("END")
                         .Text();
  // With no carriage return left in the file, line feeds end the lines. The block then finds c
  // (99) at offset 2 and writes C (67).
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  dir_.Write("FIX.PAT", text);
  const testing::ProcessResult result = Run({"FIX.PAT"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Lines({"Written on Linux"}) + Completion());
  EXPECT_EQ(dir_.Read("A.EXE"), "abCdef");
}

TEST_F(RunLoopTest, APatchFileThatStartsWithCode26EndsWithError62) {
  // The literal is split because E is a hex digit and would otherwise be taken into the \x1a
  // escape.
  dir_.Write("FIX.PAT",
             "\x1a"
             "END\r\n");
  const testing::ProcessResult result = Run({"FIX.PAT"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(62));
  EXPECT_EQ(result.exit_status, 2);
}

// Code 26 also ends the line it stands in, so b is shown without a line end of its own, while the
// END and 'c behind it are never read.
TEST_F(RunLoopTest, Code26EndsTheFileWhereverItStands) {
  dir_.Write("FIX.PAT",
             "'a\r\n'b\x1a"
             "END\r\n'c\r\n");
  EXPECT_EQ(Run({"FIX.PAT"}).output,
            Opening("FIX.PAT") + Lines({"a", "b"}) + MissingEndWarning() + Completion());
}

// A comment of exactly 80 characters gets one line end, with no blank line after it.
TEST_F(RunLoopTest, CommentsWrapAtColumn80) {
  const std::string eighty(80, 'c');
  EXPECT_EQ(RunPatch({"'" + eighty + "xyz", "'" + eighty, "END"}).output,
            Opening("FIX.PAT") + Lines({eighty, "xyz", eighty}) + Completion());
}

// No line follows the D line to settle the block, so only the end of the file applies it. The
// second run finds C already at offset 2, and its message shows that the block comes before the
// warning.
TEST_F(RunLoopTest, ABlockStillPendingAtTheEndIsAppliedBeforeTheWarning) {
  dir_.Write("A.EXE", "abcdef");
  const std::initializer_list<std::string> patch = {"XA", "PA", "S2:1:217:-1374", "D67"};
  EXPECT_EQ(RunPatch(patch).output, Opening("FIX.PAT") + MissingEndWarning() + Completion());
  EXPECT_EQ(dir_.Read("A.EXE"), "abCdef");
  EXPECT_EQ(RunPatch(patch).output, Opening("FIX.PAT") +
                                        Lines({"This patch is already present in file A.EXE."}) +
                                        MissingEndWarning() + Completion());
}

}  // namespace
}  // namespace mendex
