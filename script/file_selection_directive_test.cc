// The P line, seen from outside.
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

// Each character is the digit of its own offset, so a changed byte shows where the write landed.
const std::string kOriginal = "0123456789";

// C.EXE is never created, so a list such as XA,C finds one file missing and the user is asked
// whether to go on.
class FileSelectionTest : public testing::ProcessTest {
 protected:
  FileSelectionTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
  }
};

TEST_F(FileSelectionTest, TwoFilesArePatchedEachAtItsOwnOffset) {
  const Patch patch = Patch{"XA,B", "PA,B"}.Block("S2,7:1:217:", {"D88"}).Line("END");
  EXPECT_EQ(RunPatch(patch).output, Opening("FIX.PAT") + Completion());
  EXPECT_EQ(dir_.Read("A.EXE"), "01X3456789");
  EXPECT_EQ(dir_.Read("B.EXE"), "0123456X89");
  // Relies on the writes of the first run: both files now hold X (88) at their offsets, so each is
  // reported by name.
  EXPECT_EQ(RunPatch(patch).output, Opening("FIX.PAT") +
                                        Lines({"This patch is already present in file A.EXE.",
                                               "This patch is already present in file B.EXE."}) +
                                        Completion());
}

TEST_F(FileSelectionTest, AWrongSecondFileStopsTheRunWithNeitherFileChanged) {
  dir_.Write("B.EXE", "0123456?89");
  // A holds the expected 2 (&H32) at offset 2 and B holds ? at offset 7. A must stay unchanged
  // although its own byte matches, so both files have to be checked before either is written.
  const testing::ProcessResult result =
      RunPatch(Patch{"XA,B", "PA,B"}.Block("S2,7:1:217:", {"M1:1:&H32", "D88"}).Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::WrongFileReport("B.EXE"));
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE"), "0123456?89");
}

TEST_F(FileSelectionTest, AFileThatWasMissingOrIsNotListedIsLeftAlone) {
  // C was missing and the user went on; D was never listed; P alone (.EXE) and the name with a
  // blank are not names that the X line recorded.
  for (const std::string selection : {"PC", "PD.EXE", "P", "P A"}) {
    // The y lets the run go on without C. A selection that opens no file still counts as one, so
    // the S line passes with its single offset.
    const testing::ProcessResult result =
        RunPatch(Patch{"XA,C"}.Line(selection).Block("S0:1:217:", {"D88"}).Line("END"), "y\n");
    EXPECT_EQ(result.exit_status, 0) << selection;
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal) << selection;
  }
}

TEST_F(FileSelectionTest, APLineBeforeAnyXLineOpensNothing) {
  // The target list is empty here, so the lookup of A.EXE fails, and the block has no open file to
  // change.
  EXPECT_EQ(RunPatch(Patch{"PA"}.Block("S0:1:217:", {"D88"}).Line("END")).output,
            Opening("FIX.PAT") + Completion());
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}

TEST_F(FileSelectionTest, OnlyTheSecondOfTwoNamesMayBePresent) {
  const testing::ProcessResult result =
      RunPatch(Patch{"XA,C", "PC,A"}.Block("S0,1:1:217:", {"D88"}).Line("END"), "y\n");
  EXPECT_EQ(result.exit_status, 0);
  // The second offset stays with the second name even when the first file is not open: the X lands
  // at 1, not at 0.
  EXPECT_EQ(dir_.Read("A.EXE"), "0X23456789");
}

TEST_F(FileSelectionTest, TheSecondNameIsEverythingAfterTheFirstComma) {
  // PA,B,C names B,C.EXE second, which the list never holds: only A is patched.
  const testing::ProcessResult result =
      RunPatch(Patch{"XA,B", "PA,B,C"}.Block("S0,0:1:217:", {"D88"}).Line("END"));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(dir_.Read("A.EXE"), "X123456789");
  EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
}

TEST_F(FileSelectionTest, ANewSelectionReplacesTheOldOneAfterItsBlockIsApplied) {
  // PB has to apply the pending block while A and B are still open, and only then close them. It
  // also sets the count back to one file, so S5 takes a single offset and puts Y (89) into B
  // alone.
  const testing::ProcessResult result = RunPatch(Patch{"XA,B", "PA,B"}
                                                     .Block("S0,1:1:217:", {"D88"})
                                                     .Line("PB")
                                                     .Block("S5:1:217:", {"D89"})
                                                     .Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  EXPECT_EQ(dir_.Read("A.EXE"), "X123456789");
  EXPECT_EQ(dir_.Read("B.EXE"), "0X234Y6789");
}

TEST_F(FileSelectionTest, TwoNameSelectionsFollowOneAnotherWithTheFilesInEitherPlace) {
  // Each selection closes both files of the one before: B.EXE is opened first where it was
  // second, and back again.
  const testing::ProcessResult result = RunPatch(Patch{"XA,B", "PA,B"}
                                                     .Block("S1,1:1:217:", {"D88"})
                                                     .Line("PB,A")
                                                     .Block("S2,2:1:217:", {"D89"})
                                                     .Line("PA,B")
                                                     .Block("S3,3:1:217:", {"D90"})
                                                     .Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  EXPECT_EQ(dir_.Read("A.EXE"), "0XYZ456789");
  EXPECT_EQ(dir_.Read("B.EXE"), "0XYZ456789");
}

TEST_F(FileSelectionTest, OneFileNamedTwiceSeesItsOwnWrites) {
  const testing::ProcessResult result =
      RunPatch(Patch{"XA", "PA,A"}.Block("S0,0:1:217:", {"D88"}).Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  EXPECT_EQ(dir_.Read("A.EXE"), "X123456789");
}

TEST_F(FileSelectionTest, TheOffsetFieldMustFitTheSelection) {
  // The two cases reach different checks: "0,1" is no plain number and is refused at its comma,
  // while "0" is read as one and refused because two files are selected.
  EXPECT_EQ(RunPatch(Patch{"XA,B", "PA"}.Block("S0,1:1:217:", {"D88"})).output,
            Opening("FIX.PAT") + ErrorReport(2007));
  EXPECT_EQ(RunPatch(Patch{"XA,B", "PA,B"}.Block("S0:1:217:", {"D88"})).output,
            Opening("FIX.PAT") + ErrorReport(2007));
}

}  // namespace
}  // namespace mendex
