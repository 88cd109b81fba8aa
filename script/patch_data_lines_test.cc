// The S, M, D and continuation lines, seen from outside.
#include <string>

#include "platform/code_page.h"
#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Completion;
using testing::ErrorReport;
using testing::Lines;
using testing::MissingPartReport;
using testing::Opening;
using testing::Patch;

// The constructor gives each test two identical 8192-byte files, so one expected image, made by
// Patched from exe_, serves for either. Files are compared whole, which also catches a stray write
// outside the block.
class PatchDataLinesTest : public testing::ProcessTest {
 protected:
  PatchDataLinesTest() {
    exe_ = testing::SampleBytes(8192);
    // The explicit length 4 keeps the zero byte. Built from the bare literal, the string would end
    // after MZ and the image would shrink to 8190 bytes.
    exe_.replace(0, 4, std::string("MZ\0\x90", 4));  // 77, 90, 0, 144: the signature
    exe_.replace(4096, 3, "\x75\x0a\x90");           // 117, 10, 144: the old bytes
    dir_.Write("A.EXE", exe_);
    dir_.Write("B.EXE", exe_);
  }

  // The sample EXE with `bytes` written at `offset`.
  std::string Patched(std::size_t offset, const std::string& bytes) const {
    std::string patched = exe_;
    patched.replace(offset, bytes.size(), bytes);
    return patched;
  }

  std::string exe_;  // compared with EXPECT_TRUE: a failure need not print 8 KiB twice
};

TEST_F(PatchDataLinesTest, TheTypicalPatchFileAndItsSecondRun) {
  // The checksum leaves out its own field: the character codes of S4096:3:217:, M3:1:117,10, 144
  // and D235,1,144 add up to 673 + 587 + 153 + 512 = 1925, and -3850 is minus twice that. The line
  // break in the M list adds nothing, while a comma there would add 44.
  const Patch patch{
      "'Fix for the linker", "V1.1",        "C3.00A", "F4:77,90,0,144", "XA.EXE,B.EXE", "PA.EXE",
      "S4096:3:217:-3850",   "M3:1:117,10", "144",    "D235,1,144",     "END"};
  const std::string asked = Opening("FIX.PAT") + Lines({"Fix for the linker"}) +
                            testing::Compatibility("3.00A") +
                            Lines({testing::kContinueQuestion + "Y"});
  testing::ProcessResult result = RunPatch(patch, "Y\n");
  EXPECT_EQ(result.output, asked + Completion());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(dir_.Read("A.EXE") == Patched(4096, "\xeb\x01\x90"));
  EXPECT_TRUE(dir_.Read("B.EXE") == exe_);

  // This run works on the files the first one left. Finding the new bytes in place must end in the
  // already-present message, not in a complaint that the old bytes are gone.
  result = RunPatch(patch, "Y\n");
  EXPECT_EQ(result.output,
            asked + Lines({"This patch is already present in file A.EXE."}) + Completion());
  EXPECT_TRUE(dir_.Read("A.EXE") == Patched(4096, "\xeb\x01\x90"));
}

// The codes of s, m and d are each 32 above their capitals, 96 in all, so summing the lines as
// written would give -4042. That -3850 still fits shows that the sum is taken over the upper-cased
// lines.
TEST_F(PatchDataLinesTest, LowerCaseLinesGiveTheSameBlockAndChecksum) {
  const testing::ProcessResult result =
      RunPatch({"xa", "pa", "s4096:3:217:-3850", "m3:1:117,10", "144", "d235,1,144", "end"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  EXPECT_TRUE(dir_.Read("A.EXE") == Patched(4096, "\xeb\x01\x90"));
}

TEST_F(PatchDataLinesTest, ListsMaySpanLinesAndMAndDComeInEitherOrder) {
  const testing::ProcessResult result =
      RunPatch(Patch{"XA", "PA"}
                   .Block("S4096:4:217:", {"D65,66", "67", "M3:0:117", "10,144", "D"})
                   .Line("END"));
  // A second D line in the block is failure 10, whatever came before it.
  EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(10));

  // The empty line and the "?" line do not close the M list, so it gets a fourth value where 3 are
  // declared. The D list is also one short of 4, but the M count is reported first.
  const testing::ProcessResult extended =
      RunPatch(Patch{"XA", "PA"}
                   .Block("S4096:4:217:", {"D65,66", "67", "M3:0:117", "10,144", "", "?", "68"})
                   .Line("END"));
  EXPECT_EQ(extended.output, Opening("FIX.PAT") + ErrorReport(2003));  // 68 went to the M list

  const testing::ProcessResult ordered =
      RunPatch(Patch{"XA", "PA"}
                   .Block("S4096:4:217:", {"M3:0:117", "10,144", "D65,66", "67", "68"})
                   .Line("END"));
  EXPECT_EQ(ordered.output, Opening("FIX.PAT") + Completion());
  EXPECT_TRUE(dir_.Read("A.EXE") == Patched(4096, "ABCD"));
}

TEST_F(PatchDataLinesTest, TheChecksumFieldIsCutOffTheSLineEvenWithACommentAfterIt) {
  // -3850 followed by " (new)": the field reads as -3850 and is not summed.
  const testing::ProcessResult result =
      RunPatch({"XA", "PA", "S4096:3:217:-3850 (new)", "M3:1:117,10", "144", "D235,1,144", "END"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  // An empty field declares 0 and the whole line up to its last ":" is summed.
  EXPECT_EQ(RunPatch({"XA", "PA", "S4096:3:217:", "D1,2,3", "END"}).output,
            Opening("FIX.PAT") + ErrorReport(2005));
  // The field "-942:" is cut off as long as the line ends with it: "S0:1:" and "D65" are
  // summed, to -942.
  dir_.Write("A.EXE", exe_);
  EXPECT_EQ(RunPatch({"XA", "PA", "S0:1:-942:-942:", "D65", "END"}).output,
            Opening("FIX.PAT") + Completion());
  EXPECT_TRUE(dir_.Read("A.EXE") == Patched(0, "A"));
}

// A fraction is rounded, so -3850.4 and -3849.5 fit and -3850.6, as -3851, does not. Reading stops
// at the comma or colon after the number. -32769 is just below the 16-bit range and fails with 6
// instead of the mismatch 2005.
TEST_F(PatchDataLinesTest, TheChecksumFieldReadsAsAnyNumberDoes) {
  // The block's lines sum to -3850.
  const struct {
    std::string field;
    int error;  // 0: the block is applied
  } cases[] = {
      {"-3850", 0},     {"-03850", 0},   {"-3850.4", 0}, {"-385E1", 0},     {"-3849.5", 0},
      {"-3850,1", 0},   {"-3850:1", 0},  {"-99999", 6},  {"-32769", 6},     {"-", 2005},
      {"--3850", 2005}, {"+3850", 2005}, {"3850", 2005}, {"-3850.6", 2005},
  };
  for (const auto& c : cases) {
    const testing::ProcessResult result =
        RunPatch({"XA", "PA", "S4096:3:217:" + c.field, "M3:1:117,10", "144", "D235,1,144", "END"});
    EXPECT_EQ(result.output,
              Opening("FIX.PAT") + (c.error == 0 ? Completion() : ErrorReport(c.error)))
        << c.field;
    // The old bytes are put back for the next case. After an applied case the block would be found
    // already present and the output would differ.
    dir_.Write("A.EXE", exe_);
  }
}

// Block supplies a checksum that suits its lines, so the first five cases fail on a count alone.
// The last three spell the S line out to get the sum wrong: the blank in "144 " adds 32 to 1925,
// which would need -3914.
TEST_F(PatchDataLinesTest, BlockErrorsAreReportedWhenTheBlockIsClosed) {
  const struct {
    Patch patch;
    int error;
  } cases[] = {
      {Patch{"XA", "PA"}.Block("S4096:0:217:", {}).Line("END"), 2002},
      {Patch{"XA", "PA"}.Block("S4096:3:217:", {"M3:1:117,10", "D235,1,144"}).Line("END"), 2003},
      {Patch{"XA", "PA"}.Block("S4096:3:217:", {"M2:1:117,10,144", "D235,1,144"}).Line("END"),
       2003},
      {Patch{"XA", "PA"}.Block("S4096:3:217:", {"M3:1:117,10,144", "D235,1"}).Line("END"), 2004},
      {Patch{"XA", "PA"}.Block("S4096:3:217:", {"M3:1:117,10,144"}).Line("END"), 2004},
      {Patch{"XA", "PA", "S4096:3:217:-3852", "M3:1:117,10", "144", "D235,1,144", "END"}, 2005},
      {Patch{"XA", "PA", "S4096:3:217:3850", "M3:1:117,10", "144", "D235,1,144", "END"}, 2005},
      {Patch{"XA", "PA", "S4096:3:217:-3850", "M3:1:117,10", "144 ", "D235,1,144", "END"}, 2005},
  };
  for (const auto& c : cases) {
    const testing::ProcessResult result = RunPatch(c.patch);
    EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(c.error)) << c.error;
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_TRUE(dir_.Read("A.EXE") == exe_);
  }
}

// The missing P line is reported first, so a bare S gives 2006 without a selection and 2001 with
// one. SP100 gives 2001 until its other fields are there, then 2013. Error 2007 means that offsets
// and selected files differ in number, in either direction. Error 6 is a number out of range, such
// as a count over 32767.
TEST_F(PatchDataLinesTest, SLineErrorsComeInTheOrderOfItsFields) {
  const struct {
    std::string selection;
    std::string line;
    int error;
  } cases[] = {
      {"", "S4096:3:217:-3850", 2006},  // no P line yet
      {"", "S", 2006},
      {"PA", "S", 2001},
      {"PA", "S4096", 2001},
      {"PA", "S4096:3:217", 2001},
      {"PA", "S4096:3", 2001},
      {"PA", "S 4096:3:217:0", 2001},
      {"PA", "S&H1000:3:217:0", 2001},
      {"PA", "S-5:3:217:0", 2001},
      {"PA", "SP100", 2001},
      {"PA", "SP100:3:217:0", 2013},
      {"PA", "sp100:3:217:0", 2013},    // a block's lines are read in either case
      {"PA", "s&h1000:3:217:0", 2001},  // and a missing part shows the line upper-cased
      {"PA", "S4096,8192:3:217:0", 2007},
      {"PA,B", "S4096:3:217:0", 2007},
      {"PA,B", "S4096,8192:3", 2001},
      {"PA", "S99999999999:3:217:0", 6},
      {"PA", "S1:40000:217:0", 6},
  };
  for (const auto& c : cases) {
    Patch patch{"XA,B"};
    if (!c.selection.empty()) patch.Line(c.selection);
    const testing::ProcessResult result = RunPatch(patch.Line(c.line).Line("END"));
    const std::string report =
        c.error == 2001 ? MissingPartReport(UpperCased(c.line)) : ErrorReport(c.error);
    EXPECT_EQ(result.output, Opening("FIX.PAT") + report) << c.line;
  }
}

// The new S line closes the pending block before its own fields are read: the D88 block is
// written, as X, although the next line ends the run and no END follows.
TEST_F(PatchDataLinesTest, AMalformedSLineStillAppliesTheBlockBeforeIt) {
  const testing::ProcessResult result =
      RunPatch(Patch{"XA", "PA"}.Block("S0:1:217:", {"D88"}).Line("SP1:1:1:1"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(2013));
  EXPECT_TRUE(dir_.Read("A.EXE") == Patched(0, "X"));
}

// Offsets pair with the selected files by position: the first block goes to 4096 in A.EXE and to
// 100 in B.EXE. The empty second offset in "S4096," reads as 0.
TEST_F(PatchDataLinesTest, TwoOffsetsWithTwoFiles) {
  const testing::ProcessResult result = RunPatch(Patch{"XA,B", "PA,B"}
                                                     .Block("S4096,100:3:217:", {"D1,2,3"})
                                                     .Block("S4096,:1:217:", {"D9"})
                                                     .Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  EXPECT_TRUE(dir_.Read("A.EXE") == Patched(4096, "\x09\x02\x03"));
  EXPECT_TRUE(dir_.Read("B.EXE") == Patched(0, "\x09").replace(100, 3, "\x01\x02\x03"));
}

TEST_F(PatchDataLinesTest, MAndContinuationLineErrors) {
  const std::string m50 = "M3" + std::string(48, '1');
  const struct {
    std::string line;
    std::string report;
  } cases[] = {
      {"M3", MissingPartReport("M3")},
      {"M3:1", MissingPartReport("M3:1")},
      {"M", MissingPartReport("M")},
      // A line of 50 characters does not fit after the report's 39 columns.
      {m50, "Patch data error 2001 has occurred in: \n" + m50 + "\n" + testing::SupportHintLines()},
      {"M0:1:5", ErrorReport(9)},
      {"M-32767:1:5", ErrorReport(9)},
      {"M-32768:1:5", ErrorReport(7)},
      {"M1:99999:5", ErrorReport(6)},
      {"M1:1:32768", ErrorReport(6)},
      {"144", ErrorReport(2011)},  // no M or D line yet
  };
  for (const auto& c : cases) {
    const testing::ProcessResult result = RunPatch({"XA", "PA", "S4096:3:217:0", c.line, "END"});
    EXPECT_EQ(result.output, Opening("FIX.PAT") + c.report) << c.line;
    EXPECT_EQ(result.exit_status, 2);
  }
  EXPECT_EQ(RunPatch({"XA", "PA", "S4096:3:217:0", "M1:1:1", "M1:1:1"}).output,
            Opening("FIX.PAT") + ErrorReport(10));
  // A block of count 0 has no room for a value, so the D line fails at once with 9. Without a D
  // line the same count is reported as 2002 when the block closes.
  EXPECT_EQ(RunPatch({"XA", "PA", "S4096:0:217:0", "D1"}).output,
            Opening("FIX.PAT") + ErrorReport(9));
}

TEST_F(PatchDataLinesTest, ADeclarationLineIsNoContinuation) {
  // " 144" starts with a blank: ignored, so the M list falls one value short.
  EXPECT_EQ(RunPatch(Patch{"XA", "PA"}
                         .Block("S4096:3:217:", {"M3:1:117,10", " 144", "D235,1,144"})
                         .Line("END"))
                .output,
            Opening("FIX.PAT") + ErrorReport(2003));
}

// "M3:1:" already holds one value, so two more lines make up the 3. They match the zeros at
// offsets 2 to 4, and the one new byte 7 goes to offset 2: the M list may be longer than the data.
TEST_F(PatchDataLinesTest, AnEmptyMListIsTheValueZero) {
  dir_.Write("A.EXE", std::string(8, '\0'));
  EXPECT_EQ(
      RunPatch(Patch{"XA", "PA"}.Block("S2:1:217:", {"M3:1:", "0", "0", "D7"}).Line("END")).output,
      Opening("FIX.PAT") + Completion());
  EXPECT_TRUE(dir_.Read("A.EXE") == std::string("\0\0\x07\0\0\0\0\0", 8));
}

// Blocks are applied as they close. The third looks for 117,10,144 at offset 10 of A.EXE and at
// 4096 of B.EXE, where the second block has just put 1,2,3. It fails on A.EXE, and 7,8,9 reach
// neither file.
TEST_F(PatchDataLinesTest, AFailedBlockLeavesEarlierBlocksWrittenAndWritesNothingOfItsOwn) {
  const testing::ProcessResult result =
      RunPatch(Patch{"XA,B", "PA,B"}
                   .Block("S0,0:2:217:", {"D65,66"})
                   .Block("S4096,4096:3:217:", {"M3:1:117,10,144", "D1,2,3"})
                   .Block("S10,4096:3:217:", {"M3:1:117,10,144", "D7,8,9"})
                   .Line("END"));
  EXPECT_NE(result.output.find("The version of A.EXE"), std::string::npos);
  EXPECT_TRUE(dir_.Read("A.EXE") == Patched(0, "AB").replace(4096, 3, "\x01\x02\x03"));
  EXPECT_TRUE(dir_.Read("B.EXE") == Patched(0, "AB").replace(4096, 3, "\x01\x02\x03"));
}

// In the M list 256 matches whatever is there, and in the D list it leaves the byte as it is. From
// 4095 on, only 117 at 4096 and 144 at 4098 are compared, and only 4096 and 4097 are written.
TEST_F(PatchDataLinesTest, AnyByteIsNeitherComparedNorWritten) {
  const testing::ProcessResult result =
      RunPatch(Patch{"XA", "PA"}
                   .Block("S4095:5:217:", {"M5:1:256,117,256,144,256", "D256,1,2,256,256"})
                   .Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  EXPECT_TRUE(dir_.Read("A.EXE") == Patched(4096, "\x01\x02"));
}

TEST_F(PatchDataLinesTest, ABlockPastTheEndOfItsFileWritesNothing) {
  const testing::ProcessResult result =
      RunPatch(Patch{"XA", "PA"}.Block("S8190:3:217:", {"D1,2,3"}).Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(62));
  EXPECT_TRUE(dir_.Read("A.EXE") == exe_);
}

// 256 is the no-change mark, so 257 is the first value too high. It is found before 1 and 2 are
// written.
TEST_F(PatchDataLinesTest, ANewByteThatIsNoByteValueWritesNothing) {
  const testing::ProcessResult result =
      RunPatch(Patch{"XA", "PA"}.Block("S0:3:217:", {"D1,2,257"}).Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(5));
  EXPECT_TRUE(dir_.Read("A.EXE") == exe_);
}

}  // namespace
}  // namespace mendex
