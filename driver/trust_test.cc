// What the real binary does when the world is not kind: closed standard streams, links that
// lead elsewhere or nowhere, a target that is running, and writes that fail or are interrupted
// (injected by strace, where it is present and may trace).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "session/run_record.h"
#include "testing/busy_file.h"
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
  const std::string before = dir_.Read("A.EXE");
  const testing::BusyFile running(program);
  if (!running.busy()) GTEST_SKIP() << "programs cannot run from here";
  const ProcessResult result = RunPatch(Patch{"XA", "PA"}.Block("S2:1:217:", {"D87"}).Line("END"));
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

  // The options that inject `injection` into the calls on the target files only, counted
  // among those: the writes of the run's record are not the blocks'.
  static std::vector<std::string> OnTargets(const std::string& injection) {
    return {"-P", "A.EXE", "-P", "B.EXE", "-e", "inject=" + injection};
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
  for (const auto& [signal_number, name] :
       {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"},
        std::pair{SIGQUIT, "SIGQUIT"}}) {
    for (int write = 1; write <= 6; ++write) {
      SCOPED_TRACE(std::string(name) + " at write " + std::to_string(write));
      dir_.Write("A.EXE", kOriginal);
      dir_.Write("B.EXE", kOriginal);
      const ProcessResult result = RunInjected(
          OnTargets("pwrite64:signal=" + std::string(name) + ":when=" + std::to_string(write)));
      EXPECT_EQ(result.output.find("Patch sequence complete."), std::string::npos);
      EXPECT_EQ(result.exit_status,
                128 + signal_number);  // its usual effect, once the block is whole
      EXPECT_EQ(BlocksApplied(), write <= 4 ? 1 : 2);
    }
  }
}

// A patch whose first block checks its old bytes and leaves a byte alone between two runs, on
// two files: two writes to each, then one to each for the second block. Each block is cut by
// whatever ends the run at one of the six writes; the next run must finish the job.
class InterruptedRunTest : public InjectedFaultTest {
 protected:
  void SetUp() override {
    InjectedFaultTest::SetUp();
    dir_.Write("FIX.PAT", kChecked.Text());
  }

  // Runs the patch once with `strace_options`, then once more as it is (with `second_options`),
  // and returns what the second run wrote on standard error; the job must be done as by one
  // clean run.
  std::string RunTwice(const std::vector<std::string>& strace_options, int first_status,
                       std::vector<std::string> second_options = {}) {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
    EXPECT_EQ(RunInjected(strace_options).exit_status, first_status);
    second_options.push_back("FIX.PAT");
    const ProcessResult again = Run(second_options);
    EXPECT_EQ(again.exit_status, 0) << again.output;
    EXPECT_EQ(dir_.Read("A.EXE"), kDone);
    EXPECT_EQ(dir_.Read("B.EXE"), kDone);
    EXPECT_FALSE(dir_.Exists(kRecordName));  // a run that ends leaves none
    return again.errors;
  }

  const Patch kChecked = Patch{"XA,B", "PA,B"}
                             .Block("S2,2:3:217:", {"M3:1:50,51,52", "D87,256,88"})
                             .Block("S10,10:2:217:", {"M2:1:97,98", "D89,90"})
                             .Line("END");
  const std::string kDone = "01W3X56789YZcdef";
};

TEST_F(InterruptedRunTest, AKillAtAnyWriteIsFinishedByTheNextRun) {
  for (int write = 1; write <= 6; ++write) {
    SCOPED_TRACE("SIGKILL at write " + std::to_string(write));
    const std::string errors =
        RunTwice(OnTargets("pwrite64:signal=SIGKILL:when=" + std::to_string(write)), 128 + 9);
    // Killed before its second write, A.EXE (write 2) or B.EXE (write 4) holds half a block.
    const char* cut = write == 2 ? "A.EXE" : write == 4 ? "B.EXE" : nullptr;
    EXPECT_EQ(errors, cut == nullptr ? ""
                                     : "mendex: " + std::string(cut) +
                                           ": finished a block that an interrupted run left half "
                                           "written (offset 2)\n");
  }
}

TEST_F(InterruptedRunTest, AKillAsTheRecordGoesLeavesANextRunThatSettlesIt) {
  // Every block is written and on the disk; the run is killed as it removes its record.
  EXPECT_EQ(RunTwice({"-e", "inject=unlinkat:signal=SIGKILL:when=1"}, 128 + 9), "");
  // A run that holds its changes, and has none to write, settles it as well.
  EXPECT_EQ(
      RunTwice({"-e", "inject=unlinkat:signal=SIGKILL:when=1"}, 128 + 9, {"--all-or-nothing"}), "");
}

TEST_F(InjectedFaultTest, ARecordThatCannotBeMadeDurableIsNotLeftBehind) {
  // The first two syncs are the new record's and the folder's: the run goes on without it.
  for (int sync = 1; sync <= 2; ++sync) {
    SCOPED_TRACE("EIO at sync " + std::to_string(sync));
    if (dir_.Exists(kRecordName)) dir_.Remove(kRecordName);
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
    const ProcessResult result =
        RunInjected({"-e", "inject=fsync:error=EIO:when=" + std::to_string(sync)});
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_NE(result.errors.find("no record of this run can be kept"), std::string::npos);
    EXPECT_EQ(BlocksApplied(), 2);
    EXPECT_FALSE(dir_.Exists(kRecordName));
  }
}

TEST_F(InterruptedRunTest, AWriteThatKeepsFailingLeavesWhatTheNextRunFinishes) {
  // From the chosen write on, every write fails: the write-back too.
  for (int write = 1; write <= 6; ++write) {
    SCOPED_TRACE("EIO from write " + std::to_string(write));
    RunTwice(OnTargets("pwrite64:error=EIO:when=" + std::to_string(write) + "+"), 2);
  }
}

// The lines of a byte list: `head` with the first values, then continuation lines, 60 a line.
std::vector<std::string> ListLines(const std::string& head, const std::string& bytes) {
  std::vector<std::string> lines{head};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 60 == 0) lines.emplace_back();
    std::string& line = lines.back();
    if (i % 60 != 0) line += ',';
    line += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return lines;
}

TEST_F(TrustTest, AFileSizeLimitIsADiskFullAndTheBlockIsPutBack) {
  // One write of 200 bytes from 900, under a limit of 1000: the first 100 go, then the limit.
  const std::string original = testing::SampleBytes(2000);
  dir_.Write("A.EXE", original);
  const Patch patch =
      Patch{"XA", "PA"}.Block("S900:200:217:", ListLines("D", std::string(200, 'X'))).Line("END");
  dir_.Write("FIX.PAT", patch.Text());
  testing::ProcessOptions limited;
  limited.file_size_limit = 1000;
  const ProcessResult result = Run({"FIX.PAT"}, "", limited);
  EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(61));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(dir_.Read("A.EXE"), original);
  EXPECT_EQ(Run({"FIX.PAT"}).exit_status, 0);
  EXPECT_EQ(dir_.Read("A.EXE"),
            original.substr(0, 900) + std::string(200, 'X') + original.substr(1100));
}

TEST_F(TrustTest, AWriteCutShortByASignalIsFinishedBeforeTheSignalTakesEffect) {
  // One block, one run of 64 bytes, written by one pwrite that a signal cuts in half.
  const std::string original = testing::SampleBytes(300);
  const std::string fixed = testing::SampleBytes(64, 7);
  const std::string done = original.substr(0, 100) + fixed + original.substr(164);
  dir_.Write("FIX.PAT", Patch{"XA", "PA"}
                            .Block("S100:64:217:",
                                   [&] {
                                     std::vector<std::string> lines =
                                         ListLines("M64:1:", original.substr(100, 64));
                                     const std::vector<std::string> data = ListLines("D", fixed);
                                     lines.insert(lines.end(), data.begin(), data.end());
                                     return lines;
                                   }())
                            .Line("END")
                            .Text());
  auto cut_by = [&](int signal_number) {
    testing::ProcessOptions options;
    options.environment = {"LD_PRELOAD=" MENDEX_INTERRUPTED_WRITE_SHIM, "MENDEX_SHIM_WRITE=1",
                           "MENDEX_SHIM_SIGNAL=" + std::to_string(signal_number),
                           "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
    return Run({"FIX.PAT"}, "", options);
  };
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    dir_.Write("A.EXE", original);
    EXPECT_EQ(cut_by(signal_number).exit_status, 128 + signal_number);
    EXPECT_EQ(dir_.Read("A.EXE"), done);
  }
  // A signal that no program can hold leaves half the block; the next run finishes it.
  dir_.Write("A.EXE", original);
  EXPECT_EQ(cut_by(SIGKILL).exit_status, 128 + SIGKILL);
  EXPECT_EQ(dir_.Read("A.EXE"),
            original.substr(0, 100) + fixed.substr(0, 32) + original.substr(132));
  const ProcessResult again = Run({"FIX.PAT"});
  EXPECT_EQ(again.exit_status, 0) << again.output;
  EXPECT_EQ(again.errors,
            "mendex: A.EXE: finished a block that an interrupted run left half written (offset "
            "100)\n");
  EXPECT_EQ(dir_.Read("A.EXE"), done);
}

TEST_F(TrustTest, AfterACutRunOnlyWhatItsWritesCanLeaveIsFinished) {
  // One block of 1200 bytes from offset 100, over three pieces of the disk (100 to 511, 512 to
  // 1023, 1024 to 1299), written by one write that a kill cuts after 600 bytes.
  const std::string original = testing::SampleBytes(2000);
  const std::string fixed = testing::SampleBytes(1200, 7);
  const std::string done = original.substr(0, 100) + fixed + original.substr(1300);
  std::vector<std::string> lines = ListLines("M1200:1:", original.substr(100, 1200));
  const std::vector<std::string> data = ListLines("D", fixed);
  lines.insert(lines.end(), data.begin(), data.end());
  dir_.Write("FIX.PAT", Patch{"XA", "PA"}.Block("S100:1200:217:", lines).Line("END").Text());
  dir_.Write("A.EXE", original);
  if (!RunKilledAtWrite({"FIX.PAT"}, "", 1)) GTEST_SKIP() << "no run can be killed here";
  const std::string cut = dir_.Read("A.EXE");
  ASSERT_EQ(cut, original.substr(0, 100) + fixed.substr(0, 600) + original.substr(700));
  // Bytes [from, to) as they were before the cut run: what a loss of power took back.
  auto taken_back = [&](std::size_t from, std::size_t to) {
    return cut.substr(0, from) + original.substr(from, to - from) + cut.substr(to);
  };
  const struct {
    const char* what;
    std::string state;
    bool finished;
  } cases[] = {
      {"new bytes after old ones within a piece", taken_back(512, 600), false},
      {"a new byte in a piece the write never reached",
       original.substr(0, 1100) + fixed.substr(1000, 1) + original.substr(1101), false},
      {"the first piece taken back whole", taken_back(100, 512), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("A.EXE", c.state);
    const ProcessResult result = Run({"FIX.PAT"});
    EXPECT_EQ(result.exit_status, c.finished ? 0 : 1) << result.output;
    EXPECT_EQ(dir_.Read("A.EXE"), c.finished ? done : c.state);
    EXPECT_EQ(dir_.Exists(kRecordName), !c.finished);  // kept until the job is done
  }
}

// The system calls that `arguments` makes, in order, each with the count of its kind so far:
// the points at which a kill can come.
std::vector<std::pair<std::string, int>> SystemCallsOf(const std::string& directory,
                                                       const std::vector<std::string>& arguments) {
  testing::TempDir traces;
  const std::string trace = traces.path() + "/trace";
  testing::RunMendexProcess(directory, arguments, "Y\n",
                            testing::ProcessOptions::Under({"strace", "-qq", "-o", trace}));
  std::ifstream lines(trace);
  std::map<std::string, int> seen;
  std::vector<std::pair<std::string, int>> calls;
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find('('));
    if (name.empty() || name.find(' ') != std::string::npos || name == "exit_group") continue;
    calls.push_back({name, ++seen[name]});
  }
  return calls;
}

TEST_F(InjectedFaultTest, AProbeKilledAtAnyPointLeavesTheFolderAsItWas) {
  // A missing patch file, and a missing target: the run is killed at each of its system calls
  // in turn, and the folder must hold what it held before.
  dir_.Write("FIX.PAT", Patch{"XA,MISSING", "PA"}.Block("S2:1:217:", {"D87"}).Line("END").Text());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"GONE.PAT"}, std::vector<std::string>{"FIX.PAT"}}) {
    const std::vector<std::string> names = dir_.Names();
    for (const auto& [call, nth] : SystemCallsOf(dir_.path(), arguments)) {
      SCOPED_TRACE(arguments[0] + ": killed at " + call + " " + std::to_string(nth));
      dir_.Write("A.EXE", kOriginal);
      Run(arguments, "Y\n",
          testing::ProcessOptions::Under(
              {"strace", "-qq", "-o", "/dev/null", "-e",
               "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(nth)}));
      // A kill once the block is under way leaves the record of the run too, for the next
      // run to finish the block.
      if (dir_.Exists(kRecordName)) dir_.Remove(kRecordName);
      EXPECT_EQ(dir_.Names(), names);
    }
  }
}

TEST_F(InjectedFaultTest, AFailedFlushToStorageIsReportedAndNeverCompletion) {
  const ProcessResult result = RunInjected({"-e", "inject=fsync:error=EIO"});
  EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(72));
  EXPECT_EQ(result.exit_status, 2);
}

}  // namespace
}  // namespace mendex
