// What the real binary does when the world is not kind: closed standard streams, links that
// lead elsewhere or nowhere, a target that is running, and writes that fail or are interrupted
// (injected by strace, where it is present and may trace).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Lines;
using testing::Opening;
using testing::Patch;
using testing::ProcessResult;

const std::string kOriginal = "0123456789abcdef";

class TrustTest : public testing::ProcessTest {
 protected:
  TrustTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
  }
};

TEST_F(TrustTest, AClosedStandardInputIsReadAsAnEmptyOne) {
  // Were the patch file given the number of the closed input, its own line "YES" would answer
  // the question.
  dir_.Write("FIX.PAT", Patch{"C3.00A", "YES: answered by the patch file itself", "XA", "PA"}
                            .Block("S2:1:217:", {"D87"})
                            .Line("END")
                            .Text());
  const ProcessResult closed = Run({"FIX.PAT"}, "", testing::ProcessOptions::InputClosed());
  const ProcessResult empty = Run({"FIX.PAT"}, "");
  EXPECT_EQ(closed.output, empty.output);
  EXPECT_EQ(closed.output, Opening("FIX.PAT") + testing::Compatibility("3.00A") +
                               testing::kContinueQuestion + "\n" + testing::ErrorReport(62));
  EXPECT_EQ(closed.exit_status, 2);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}

TEST_F(TrustTest, ALinkThatLeadsNowhereIsAMissingFileAndStaysAsItIs) {
  ASSERT_EQ(::unlink((dir_.path() + "/A.EXE").c_str()), 0);
  ASSERT_EQ(::symlink("MISSING.EXE", (dir_.path() + "/A.EXE").c_str()), 0);
  const ProcessResult result =
      RunPatch(Patch{"XA,B", "PB"}.Block("S2:1:217:", {"D87"}).Line("END"), "Y\n");
  EXPECT_NE(result.output.find("However, the following files are not present in the default"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_FALSE(dir_.Exists("MISSING.EXE"));
  EXPECT_TRUE(dir_.Exists("A.EXE"));
  EXPECT_EQ(dir_.Read("B.EXE"), "01W3456789abcdef");

  // A patch file name may lead anywhere; one that leads nowhere does not exist, and is left.
  testing::TempDir elsewhere;
  const std::string outside = elsewhere.path() + "/OUTSIDE.PAT";
  ASSERT_EQ(::symlink(outside.c_str(), (dir_.path() + "/LINK.PAT").c_str()), 0);
  const ProcessResult missing = Run({"LINK.PAT"});
  EXPECT_EQ(missing.output,
            Lines({"Korvex Patch Program Version 1.1", "",
                   "The patch file LINK.PAT does not exist in the current directory!",
                   "You must place it there if it is to be used."}) +
                testing::Terminated());
  EXPECT_FALSE(elsewhere.Exists("OUTSIDE.PAT"));
  EXPECT_TRUE(dir_.Exists("LINK.PAT"));
}

TEST_F(TrustTest, ALinkToAnEmptyFileIsAMissingFileAndNeitherIsDeleted) {
  dir_.Write("EMPTY.BIN", "");
  ASSERT_EQ(::unlink((dir_.path() + "/A.EXE").c_str()), 0);
  ASSERT_EQ(::symlink("EMPTY.BIN", (dir_.path() + "/A.EXE").c_str()), 0);
  const ProcessResult result = RunPatch(Patch{"XA", "END"});
  EXPECT_NE(result.output.find("However, none of these files are present"), std::string::npos);
  EXPECT_TRUE(dir_.Exists("A.EXE"));
  EXPECT_TRUE(dir_.Exists("EMPTY.BIN"));
}

TEST_F(TrustTest, ARunningProgramIsRefusedAndLeftAlone) {
  const std::string program = dir_.path() + "/A.EXE";
  ASSERT_EQ(std::system(("cp /bin/sleep '" + program + "'").c_str()), 0);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  const std::string before = dir_.Read("A.EXE");
  const pid_t running = ::fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    ::execl(program.c_str(), "A.EXE", "30", nullptr);
    ::_exit(127);
  }
  ::usleep(200 * 1000);  // time for the exec
  int status = 0;
  if (::waitpid(running, &status, WNOHANG) != 0) GTEST_SKIP() << "programs cannot run from here";
  const ProcessResult result = RunPatch(Patch{"XA", "PA"}.Block("S2:1:217:", {"D87"}).Line("END"));
  ::kill(running, SIGKILL);
  ::waitpid(running, &status, 0);
  EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(75));
  EXPECT_TRUE(dir_.Read("A.EXE") == before);
}

// Runs under strace, which fails or interrupts chosen system calls of the real binary.
class InjectedFaultTest : public TrustTest {
 protected:
  void SetUp() override {
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "strace is not here, or may not trace";
    }
    dir_.Write("FIX.PAT", kPatch.Text());
  }

  ProcessResult RunInjected(const std::vector<std::string>& strace_options) {
    // A sanitizer build's leak check cannot run under a tracer: it is left out there.
    std::vector<std::string> wrapper{"strace",    "-qq", "-o",
                                     "/dev/null", "-E",  "ASAN_OPTIONS=detect_leaks=0"};
    wrapper.insert(wrapper.end(), strace_options.begin(), strace_options.end());
    return Run({"FIX.PAT"}, "", testing::ProcessOptions::Under(wrapper));
  }

  // How many of the two blocks the files hold, whole, in both files; -1 for anything else.
  int BlocksApplied() {
    const std::string a = dir_.Read("A.EXE");
    const std::string b = dir_.Read("B.EXE");
    for (int blocks = 0; blocks <= 2; ++blocks) {
      if (a == kStatesA[blocks] && b == kStatesB[blocks]) return blocks;
    }
    return -1;
  }

  // Two blocks on two files. The first writes two runs to each file, the second one run:
  // six writes, three to each file.
  const Patch kPatch = Patch{"XA,B", "PA,B"}
                           .Block("S2,6:3:217:", {"D87,256,88"})
                           .Block("S10,12:2:217:", {"D89,90"})
                           .Line("END");
  const std::string kStatesA[3] = {kOriginal, "01W3X56789abcdef", "01W3X56789YZcdef"};
  const std::string kStatesB[3] = {kOriginal, "012345W7X9abcdef", "012345W7X9abYZef"};
};

TEST_F(InjectedFaultTest, ADiskFullAtAnyWriteLeavesEveryBlockWholeOrNotAtAll) {
  for (const std::string file : {"A.EXE", "B.EXE"}) {
    for (int write = 1; write <= 3; ++write) {
      SCOPED_TRACE(file + ", write " + std::to_string(write));
      dir_.Write("A.EXE", kOriginal);
      dir_.Write("B.EXE", kOriginal);
      const ProcessResult result = RunInjected(
          {"-P", file, "-e", "inject=pwrite64:error=ENOSPC:when=" + std::to_string(write)});
      EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(61));
      EXPECT_EQ(BlocksApplied(), write <= 2 ? 0 : 1);
    }
  }
}

TEST_F(InjectedFaultTest, AnInterruptDuringABlockTakesEffectOnlyOnceTheBlockIsWhole) {
  for (int write = 1; write <= 6; ++write) {
    SCOPED_TRACE("write " + std::to_string(write));
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
    const ProcessResult result =
        RunInjected({"-e", "inject=pwrite64:signal=SIGINT:when=" + std::to_string(write)});
    EXPECT_EQ(result.output.find("Patch sequence complete."), std::string::npos);
    EXPECT_NE(result.exit_status, 0);
    EXPECT_EQ(BlocksApplied(), write <= 4 ? 1 : 2);
  }
}

TEST_F(InjectedFaultTest, AFailedFlushToStorageIsReportedAndNeverCompletion) {
  const ProcessResult result = RunInjected({"-e", "inject=fsync:error=EIO"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(72));
  EXPECT_EQ(result.exit_status, 2);
}

}  // namespace
}  // namespace mendex
