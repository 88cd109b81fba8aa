// The X line, seen from outside.

#include <string>
#include <vector>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Completion;
using testing::ErrorReport;
using testing::Lines;
using testing::Opening;
using testing::Patch;
using Names = std::vector<std::string>;

std::string Heading(const std::string& list) {
  return Lines({"", "This patch data is designed to patch the following EXE files:", list, ""});
}

std::string NonePresent(const std::string& list) {
  return Heading(list) +
         Lines({"However, none of these files are present in the default directory.  If it",
                "was your intent to patch one or more of these files, you must place the files",
                "in the default directory and restart this program."}) +
         testing::Terminated();
}

// The caller passes both lists with their final period. The question is added separately, since it
// may be asked more than once.
std::string SomeMissing(const std::string& list, const std::string& missing) {
  return Heading(list) +
         Lines({"However, the following files are not present in the default directory:", missing,
                "", "If it was your intent to patch one or more of these files, you must place",
                "the files in the default directory and restart this program.  If you wish",
                "to continue at this point, only the files which are present in the default",
                "directory will be patched.", ""});
}

const char kQuestion[] = "Do you wish to continue (Y/N)? ";

class TargetListTest : public testing::ProcessTest {
 protected:
  TargetListTest() {
    dir_.Write("A.EXE", "MZ signature A");
    dir_.Write("B.EXE", "MZ signature B");
  }
};

TEST_F(TargetListTest, AllFilesPresentPrintsNothing) {
  EXPECT_EQ(RunPatch({"XA.EXE,B", "END"}).output, Opening("FIX.PAT") + Completion());
  // 77,90 is MZ, which both files hold. Naming A twice is allowed: each entry is probed on its
  // own.
  EXPECT_EQ(RunPatch({"F2:77,90", "XA,A,B.EXE", "END"}).output, Opening("FIX.PAT") + Completion());
  EXPECT_EQ(dir_.Names(), (Names{"A.EXE", "B.EXE", "FIX.PAT"}));
}

// An extension in the name is kept, so D.COM does not become D.COM.EXE, and with nothing to patch
// the question is not asked.
TEST_F(TargetListTest, NoFilePresentEndsTheRunAndLeavesNoFileBehind) {
  const testing::ProcessResult result = RunPatch({"XC,D.COM", "END"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + NonePresent("C.EXE, D.COM."));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(dir_.Names(), (Names{"A.EXE", "B.EXE", "FIX.PAT"}));
}

TEST_F(TargetListTest, SomeMissingAsksWhetherToGoOn) {
  // The comma at the end of the X line makes a fourth, empty name, which becomes .EXE. Missing
  // files keep the order of the X line.
  const std::string asked =
      Opening("FIX.PAT") + SomeMissing("A.EXE, C.EXE, B.EXE, .EXE.", "C.EXE, .EXE.");
  const Patch patch{"XA,C,B.EXE,", "'went on", "END"};

  testing::ProcessResult result = RunPatch(patch, "n\n");
  EXPECT_EQ(result.output, asked + kQuestion + "n\n" + testing::Terminated());
  // A no from the user ends with status 1, like a run that finds no target.
  EXPECT_EQ(result.exit_status, 1);

  result = RunPatch(patch, "Y\n");
  EXPECT_EQ(result.output, asked + kQuestion + "Y\n" + Lines({"went on"}) + Completion());

  // An empty line, "maybe" and ",y" bring the question back, while " yes" counts as yes in spite
  // of its leading blank. The answers appear in the output after the question.
  result = RunPatch(patch, "\nmaybe\n,y\n yes\n");
  EXPECT_EQ(result.output, asked + kQuestion + "\n" + kQuestion + "maybe\n" + kQuestion + ",y\n" +
                               kQuestion + " yes\n" + Lines({"went on"}) + Completion());
  EXPECT_EQ(dir_.Names(), (Names{"A.EXE", "B.EXE", "FIX.PAT"}));
}

TEST_F(TargetListTest, AnEmptyFileCountsAsMissingAndStays) {
  // mendex did not make it, so it is not mendex's to delete.
  dir_.Write("EMPTY.EXE", "");
  const testing::ProcessResult result = RunPatch({"XA,EMPTY", "END"}, "y\n");
  EXPECT_EQ(result.output, Opening("FIX.PAT") + SomeMissing("A.EXE, EMPTY.EXE.", "EMPTY.EXE.") +
                               kQuestion + "y\n" + Completion());
  EXPECT_EQ(dir_.Read("EMPTY.EXE"), "");
}

// The blank after X belongs to the name, so the A.EXE that exists is not found.
TEST_F(TargetListTest, NamesAreTakenAsTheyStandBetweenTheCommas) {
  const testing::ProcessResult result = RunPatch({"X A.EXE", "END"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + NonePresent(" A.EXE."));
  EXPECT_EQ(dir_.Names(), (Names{"A.EXE", "B.EXE", "FIX.PAT"}));
}

TEST_F(TargetListTest, ALongListWrapsAtColumn80) {
  std::string operand;
  std::string list;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "MISSING" + std::to_string(i) + ".EXE";
    operand += (i > 0 ? "," : "") + name;
    list += (i > 0 ? ", " : "") + name;
  }
  list += ".";
  ASSERT_GT(list.size(), 80u);
  // The list is cut at exactly 80 characters, even inside a name: five entries take 70, and the
  // sixth breaks after "MISSING5.E".
  const std::string wrapped = list.substr(0, 80) + "\n" + list.substr(80);
  EXPECT_EQ(RunPatch({"X" + operand}).output, Opening("FIX.PAT") + NonePresent(wrapped));
}

// The target name becomes LINK.EXE but opens link.exe, whose b at offset 1 becomes B. The name on
// disk keeps its case.
TEST_F(TargetListTest, NamesMatchFilesOnDiskWithoutRegardToCase) {
  dir_.Write("link.exe", "abc");
  const testing::ProcessResult result =
      RunPatch(Patch{"XLINK", "PLINK"}.Block("S1:1:217:", {"D66"}).Line("END"));
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  EXPECT_EQ(dir_.Read("link.exe"), "aBc");
  EXPECT_EQ(dir_.Names(), (Names{"A.EXE", "B.EXE", "FIX.PAT", "link.exe"}));
}

TEST_F(TargetListTest, EveryPresentFileMustHoldTheSignature) {
  // The eleven values spell "signature B". B.EXE would pass, but A.EXE is probed first and ends
  // the run.
  testing::ProcessResult result =
      RunPatch({"F11:115,105,103,110,97,116,117,114,101,32,66", "XA,B"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::MissingSignatureReport("A.EXE"));
  EXPECT_EQ(result.exit_status, 1);
  // The signature message comes before any report of missing files.
  result = RunPatch({"F2:77,91", "XA,C"});
  EXPECT_EQ(result.output.find("not present"), std::string::npos);
  EXPECT_NE(result.output.find("The version of A.EXE"), std::string::npos);
}

TEST_F(TargetListTest, AFileLaterInTheListWithoutTheSignatureIsRefusedBeforeAnyWrite) {
  // "A" (65) is in A.EXE only; B.EXE is another build, wherever it stands after A.EXE.
  for (const std::string list : {"XA,B", "XC,A,B", "XA,A,B"}) {
    const testing::ProcessResult result =
        RunPatch(Patch{"F1:65", list, "PA,B"}.Block("S0,0:1:217:", {"D88"}).Line("END"), "y\n");
    EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::MissingSignatureReport("B.EXE")) << list;
    EXPECT_EQ(result.exit_status, 1) << list;
    EXPECT_EQ(dir_.Read("A.EXE"), "MZ signature A") << list;
    EXPECT_EQ(dir_.Read("B.EXE"), "MZ signature B") << list;
  }
}

// The search must carry the end of one chunk over into the next, or a text split between two reads
// would be missed.
TEST_F(TargetListTest, FindsASignatureAcrossTheFirstChunkBoundaryOfALargeFile) {
  std::string exe = testing::SampleBytes(40000);
  // The first chunk of a search for 10 bytes ends at byte 32708; this text crosses it.
  exe.replace(32705, 10, "KORVEX 3.0");
  dir_.Write("BIG.EXE", exe);
  const testing::ProcessResult result =
      RunPatch({"F10:75,79,82,86,69,88,32,51,46,48", "XBIG", "END"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  EXPECT_EQ(dir_.Read("BIG.EXE"), exe);
}

// B.EXE exists, so the failure comes from the second X line itself: the target list can be
// allocated only once.
TEST_F(TargetListTest, ASecondXLineIsFailure10) {
  EXPECT_EQ(RunPatch({"XA", "XB", "END"}).output, Opening("FIX.PAT") + ErrorReport(10));
}

TEST_F(TargetListTest, AnXLineWithoutNamesIsError2001) {
  EXPECT_EQ(RunPatch({"x"}).output, Opening("FIX.PAT") + testing::MissingPartReport("X"));
}

// The run takes place in a subfolder with a SUB folder of its own, so ".." and SUB both lead
// somewhere real and the refusal comes from the name alone. A file created beside the subfolder
// would show up in the listing of the parent folder.
TEST_F(TargetListTest, NamesOutsideTheCurrentDirectoryAreRefusedBeforeAnyFileIsTouched) {
  dir_.MakeFolder("work");
  dir_.MakeFolder("work/SUB");
  for (const std::string names :
       {"X../OUTSIDE.EXE", "XA,SUB/INNER", "X/tmp/ABS.EXE", "X.", "X.."}) {
    dir_.Write("work/FIX.PAT", testing::PatchText({names, "END"}));
    const testing::ProcessResult result =
        testing::RunMendexProcess(dir_.path() + "/work", {"FIX.PAT"});
    EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(75)) << names;
  }
  EXPECT_EQ(dir_.Names(), (Names{"A.EXE", "B.EXE", "work"}));
  EXPECT_FALSE(dir_.Exists("work/SUB/INNER.EXE"));
}

}  // namespace
}  // namespace mendex
