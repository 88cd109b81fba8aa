// Whole runs driven in-process, where the operating system is scripted: terminals, and faults
// that a real directory cannot be made to show.
#include "driver/mendex.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"
#include "testing/process_fixture.h"
#include "testing/scripted_system.h"
#include "testing/temp_dir.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Lines;
using testing::Opening;
using testing::PatchText;

class MendexRunTest : public ::testing::Test {
 protected:
  MendexRunTest() {
    dir_.Write("A.EXE", "abcdef");
    // Two blocks: 'b' becomes 'B', then 'd' must be 'D' (it is not) before it becomes 'x'.
    dir_.Write("FIX.PAT", PatchText({"XA", "PA", "S1:1:217:-2178", "M1:1:98", "D66",
                                     "S3:1:217:-2254", "M1:1:68", "D120", "END"}));
  }

  testing::TempDir dir_;
};

TEST_F(MendexRunTest, AFailedFlushAtTheEndIsReportedInsteadOfCompletion) {
  dir_.Write("FIX.PAT", PatchText({"XA", "PA", "S1:1:217:-2178", "M1:1:98", "D66", "END"}));
  testing::ScriptedSystem system(dir_.fd(), "");
  system.flush_failure = kMediaError;
  EXPECT_EQ(RunMendex(system, "FIX.PAT"), 2);
  EXPECT_EQ(system.output, Opening("FIX.PAT") + testing::ErrorReport(72));
}

TEST_F(MendexRunTest, AFailedWriteEndsTheRunWithTheFileUnchanged) {
  testing::ScriptedSystem system(dir_.fd(), "");
  system.file_writes_allowed = 0;
  system.file_write_failure = kDiskFull;
  EXPECT_EQ(RunMendex(system, "FIX.PAT"), 2);
  EXPECT_EQ(system.output, Opening("FIX.PAT") + testing::ErrorReport(61));
  EXPECT_EQ(dir_.Read("A.EXE"), "abcdef");
}

TEST_F(MendexRunTest, ALaterFailureKeepsEarlierBlocksAndAFailedCloseIsStillReported) {
  testing::ScriptedSystem system(dir_.fd(), "");
  system.flush_failure = kMediaError;
  EXPECT_EQ(RunMendex(system, "FIX.PAT"), 2);
  EXPECT_EQ(system.output,
            Opening("FIX.PAT") + testing::WrongFileReport("A.EXE") + testing::ErrorReport(72));
  EXPECT_EQ(dir_.Read("A.EXE"), "aBcdef");
}

TEST_F(MendexRunTest, AConsoleThatCannotBeWrittenEndsWithAFatalMessage) {
  testing::ScriptedSystem system(dir_.fd(), "");
  system.output_writes_allowed = 0;
  system.output_failure = kOtherSystemFailure;
  EXPECT_EQ(RunMendex(system, "FIX.PAT"), 2);
  EXPECT_EQ(system.errors, "mendex: fatal error 51 while reporting error 51\n");
  EXPECT_EQ(dir_.Read("A.EXE"), "abcdef");
}

TEST_F(MendexRunTest, OnATerminalTheScreenIsClearedAndTheTerminalEchoes) {
  dir_.Write("FIX.PAT", PatchText({"C3.00A", "END"}));
  testing::ScriptedSystem system(dir_.fd(), "fix.pat\ny\n");
  system.input_is_terminal = true;
  system.output_is_terminal = true;
  EXPECT_EQ(RunMendex(system, ""), 0);
  EXPECT_EQ(
      system.output,
      "\x1b[H\x1b[2J" +
          Lines({"Korvex Patch Program Version 1.1", "",
                 "Enter the name of the data file which contains the patch information"}) +
          "provided by Quorrel Publishing: " +  // the terminal echoes fix.pat and Enter
          Lines({"", "For future reference, you can also place the name of the patch file on",
                 "the command line itself (for example, to start up the patch program using",
                 "patch file 'fix.pat', issue the command 'MENDEX fix.pat' at the", "DOS prompt.",
                 "", "", "Beginning patch sequence using patch file FIX.PAT.", ""}) +
          testing::Compatibility("3.00A") + testing::kContinueQuestion + testing::Completion());
}

}  // namespace
}  // namespace mendex
