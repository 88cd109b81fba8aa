// Line kinds and the pending-block rules, seen from outside.
#include "script/line_dispatcher.h"

#include <string>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Completion;
using testing::ErrorReport;
using testing::Lines;
using testing::Opening;
using testing::Patch;

class LineDispatcherTest : public testing::ProcessTest {
 protected:
  // The patches write 88 and 89, X and Y, which stand out against the lower-case letters.
  LineDispatcherTest() { dir_.Write("A.EXE", "abcdef"); }
};

TEST(PendingBlockRuleTest, FollowsTheLineKind) {
  using Rule = PendingBlockRule;
  const struct {
    std::string line;
    Rule rule;
  } cases[] = {
      {"", Rule::kKeeps},       {" V1.1", Rule::kKeeps}, {"ENDX", Rule::kKeeps},
      {"END ", Rule::kKeeps},   {"#", Rule::kKeeps},     {"END", Rule::kApplies},
      {"end", Rule::kApplies},  {"'x", Rule::kApplies},  {"v1.1", Rule::kApplies},
      {"C", Rule::kApplies},    {"PA", Rule::kApplies},  {"s1:1:217:0", Rule::kApplies},
      {"F1:1", Rule::kRefuses}, {"xA", Rule::kRefuses},  {"M1:1:5", Rule::kRequires},
      {"d5", Rule::kRequires},  {"0", Rule::kRequires},  {"9,9", Rule::kRequires},
  };
  for (const auto& c : cases) EXPECT_EQ(PendingBlockRuleOf(LineKindOf(c.line)), c.rule) << c.line;
}

TEST_F(LineDispatcherTest, CommentsKeepTheirCaseAndOtherLinesAreUpperCased) {
  // A lone quote is a comment with no text and shows as an empty line. "v1.1" and "end" work only
  // because they are upper-cased before they are compared.
  EXPECT_EQ(RunPatch({"'Apply this patch only Once", "v1.1", "'", "end"}).output,
            Opening("FIX.PAT") + Lines({"Apply this patch only Once", ""}) + Completion());
}

TEST_F(LineDispatcherTest, UnknownFirstCharactersAreIgnored) {
  // "\tV9" would end the run over its version if the tab were trimmed. Lines passed over show
  // nothing in the output.
  EXPECT_EQ(RunPatch({" V1.1", "\tV9", "ENDX", "END ", "#comment", "Q", "END"}).output,
            Opening("FIX.PAT") + Completion());
}

TEST_F(LineDispatcherTest, LinesThatNeedABlockRefuseToComeWithoutOne) {
  // The pending block is settled before the directive reads its operand: M12 also lacks its ':'
  // (error 2001), yet 2008 is what gets reported. For the same reason no X or P line is needed
  // here.
  const struct {
    std::string line;
    int error;
  } cases[] = {{"M12", 2008}, {"M3:1:1,2,3", 2008}, {"D1", 2009}, {"144", 2010}};
  for (const auto& c : cases) {
    const testing::ProcessResult result = RunPatch({c.line});
    EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(c.error)) << c.line;
    EXPECT_EQ(result.exit_status, 2);
  }
}

TEST_F(LineDispatcherTest, ADeclarationInsideABlockIsRefusedBeforeTheBlockIsApplied) {
  for (const std::string line : {"XA", "F1:65"}) {
    // The refused line ends the run with the block still pending, so its X never reaches the file.
    const testing::ProcessResult result =
        RunPatch(Patch{"XA.EXE", "PA"}.Block("S0:1:217:", {"D88"}).Line(line));
    EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(2012)) << line;
    EXPECT_EQ(dir_.Read("A.EXE"), "abcdef");
  }
}

TEST_F(LineDispatcherTest, ClosingLinesApplyThePendingBlockBeforeTheirOwnWork) {
  // A comment closes the block, so the continuation line after it has no block.
  const testing::ProcessResult result =
      RunPatch(Patch{"XA", "PA"}.Block("S0:1:217:", {"D88"}).Line("'closed").Line("89"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Lines({"closed"}) + ErrorReport(2010));
  // The later error takes nothing back: a block already applied stays in the file.
  EXPECT_EQ(dir_.Read("A.EXE"), "Xbcdef");
}

TEST_F(LineDispatcherTest, EmptyAndUnknownLinesLeaveTheBlockOpen) {
  // The block declares two new bytes. D88 gives the first and 89 the second, across two lines that
  // run no directive and so neither add a value nor end the list.
  const testing::ProcessResult result =
      RunPatch(Patch{"XA", "PA"}.Block("S0:2:217:", {"D88", "", " ignored", "89"}).Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  EXPECT_EQ(dir_.Read("A.EXE"), "XYcdef");
}

TEST_F(LineDispatcherTest, EveryClosingLineAppliesTheBlock) {
  // After the closing line, a continuation line: refused as outside a block (2010) only when
  // the closing line has applied the block, and written into the D list (2004) otherwise.
  for (const std::string closing : {"'", "V1.1", "C", "PA", "END"}) {
    // Each round needs the original bytes again, or the X left by the round before would satisfy
    // the check even if this closing line applied nothing.
    dir_.Write("A.EXE", "abcdef");
    // The Y answers the question that the C line asks about versions.
    const testing::ProcessResult result =
        RunPatch(Patch{"XA", "PA"}.Block("S0:1:217:", {"D88"}).Line(closing).Line("89"), "Y\n");
    EXPECT_EQ(dir_.Read("A.EXE"), "Xbcdef") << closing;
    if (closing != "END") {  // nothing after END is read
      // Searches for the report instead of comparing the whole output, because some closing lines
      // show text of their own before it.
      EXPECT_NE(result.output.find(ErrorReport(2010)), std::string::npos) << closing << "\n"
                                                                          << result.output;
    }
  }
  // An S line applies the block before its own fields are read.
  dir_.Write("A.EXE", "abcdef");
  // A bare S has no ':' and ends the run with an error, but the block before it has been written
  // by then.
  RunPatch(Patch{"XA", "PA"}.Block("S0:1:217:", {"D88"}).Line("S"));
  EXPECT_EQ(dir_.Read("A.EXE"), "Xbcdef");
  // A line that closes nothing leaves the block pending: the continuation joins its D list.
  dir_.Write("A.EXE", "abcdef");
  const testing::ProcessResult open =
      RunPatch(Patch{"XA", "PA"}.Block("S0:1:217:", {"D88"}).Line("#").Line("89"));
  // The D list was declared for one byte and 88 fills it, so 89 is one too many. The error comes
  // before any line closes the block, which leaves the file as it was.
  EXPECT_EQ(open.output, Opening("FIX.PAT") + ErrorReport(2004));
  EXPECT_EQ(dir_.Read("A.EXE"), "abcdef");
}

TEST_F(LineDispatcherTest, TwoSLinesInARowFailTheEmptyFirstBlock) {
  // The second S line closes the first block, which declares one new byte but has no D line. That
  // fails with 2004 before the second S line's own fields are read, so its block is never opened
  // and its D88 never written.
  const testing::ProcessResult result =
      RunPatch(Patch{"XA", "PA"}.Block("S0:1:217:", {}).Block("S1:1:217:", {"D88"}));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(2004));
  EXPECT_EQ(dir_.Read("A.EXE"), "abcdef");
}

}  // namespace
}  // namespace mendex
