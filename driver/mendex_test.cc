// Whole runs driven in-process, where the operating system is scripted and faults are injected:
// terminals, and failures that a real directory cannot be made to show on demand.
#include "driver/mendex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/errno_table.h"
#include "platform/failure.h"
#include "session/run_record.h"
#include "testing/fault_system.h"
#include "testing/process_fixture.h"
#include "testing/scripted_system.h"
#include "testing/temp_dir.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::FaultSystem;
using testing::Lines;
using testing::Opening;
using testing::Patch;
using testing::PatchText;
using Op = FaultSystem::Op;

const std::string kOriginal = "0123456789abcdef";

class MendexRunTest : public ::testing::Test {
 protected:
  MendexRunTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
  }

  // Runs mendex on `patch` as FIX.PAT, with `input` typed.
  int Run(const Patch& patch, const std::string& input = "") {
    dir_.Write("FIX.PAT", patch.Text());
    system_ = std::make_unique<testing::ScriptedSystem>(dir_.folder(), input);
    faults_ = std::make_unique<FaultSystem>(*system_);
    for (const auto& fault : pending_faults_) {
      faults_->FailAt(fault.op, fault.path, fault.error_number, fault.nth);
    }
    pending_faults_.clear();
    return RunMendex(*faults_, "FIX.PAT");
  }

  // Sets a fault for the next Run.
  void FailAt(Op op, const std::string& path, int error_number, int nth = 1) {
    pending_faults_.push_back({op, path, error_number, nth});
  }

  const std::string& output() const { return system_->output; }

  testing::TempDir dir_;
  std::unique_ptr<testing::ScriptedSystem> system_;
  std::unique_ptr<FaultSystem> faults_;

 private:
  struct PendingFault {
    Op op;
    std::string path;
    int error_number;
    int nth;
  };
  std::vector<PendingFault> pending_faults_;
};

// One block on A.EXE: bytes 2 to 5, "2345", become "WX", a byte left alone, and "Z".
const Patch kOneFileBlock =
    Patch{"XA", "PA"}.Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,256,90"}).Line("END");
const std::string kOneFilePatched = "01WX4Z6789abcdef";

// The same block on A.EXE at 2 and on B.EXE at 10.
const Patch kTwoFileBlock =
    Patch{"XA,B", "PA,B"}.Block("S2,10:4:217:", {"D87,88,256,90"}).Line("END");
const std::string kTwoFilePatchedB = "0123456789WXcZef";

// The index of the first line of `log` from `from` on that starts with `prefix`; the log's
// length where none does.
std::size_t Next(const std::vector<std::string>& log, const std::string& prefix,
                 std::size_t from = 0) {
  while (from < log.size() && log[from].rfind(prefix, 0) != 0) ++from;
  return from;
}

TEST_F(MendexRunTest, EveryLineOfTheRecordIsOnTheDiskBeforeTheFirstWriteItVouchesFor) {
  // A.EXE's block, then B.EXE's: the record gains B.EXE's line between them.
  EXPECT_EQ(Run(Patch{"XA,B", "PA"}
                    .Block("S2:1:217:", {"M1:1:50", "D87"})
                    .Line("PB")
                    .Block("S2:1:217:", {"M1:1:50", "D87"})
                    .Line("END")),
            0);
  const std::vector<std::string>& log = faults_->log;
  for (const std::string target : {"A.EXE", "B.EXE"}) {
    SCOPED_TRACE(target);
    const std::size_t write = Next(log, "write " + target);
    ASSERT_LT(write, log.size());
    std::size_t line = log.size();  // the last line the record gained before it
    for (std::size_t at = 0; at < write; ++at) {
      if (log[at].rfind("write MENDEX.JNL", 0) == 0) line = at;
    }
    ASSERT_LT(line, write);
    EXPECT_LT(Next(log, "sync MENDEX.JNL", line), write);
  }
}

TEST_F(MendexRunTest, AFileWhoseWritesMayNotHaveReachedTheDiskStaysOnTheRecord) {
  FailAt(Op::kFlush, "A.EXE", EIO);
  EXPECT_EQ(Run(kOneFileBlock), 2);
  EXPECT_TRUE(dir_.Exists(kRecordName));
  // The next run finds the block in place, and settles the record: but only once the file,
  // which it does not write, is on the disk, and with the folder held.
  EXPECT_EQ(Run(kOneFileBlock), 0);
  EXPECT_FALSE(dir_.Exists(kRecordName));
  const std::vector<std::string>& log = faults_->log;
  const std::size_t gone = Next(log, "delete MENDEX.JNL");
  ASSERT_LT(gone, log.size());
  EXPECT_LT(Next(log, "flush A.EXE"), gone);
}

TEST_F(MendexRunTest, AFailedWriteLeavesTheBlockWholeOrNotAtAll) {
  // The block is written in two runs on each file: "WX" and "Z".
  for (const int error_number : {ENOSPC, EIO, EROFS}) {
    for (int nth = 1; nth <= 2; ++nth) {
      SCOPED_TRACE("errno " + std::to_string(error_number) + " at write " + std::to_string(nth));
      dir_.Write("A.EXE", kOriginal);
      FailAt(Op::kWrite, "A.EXE", error_number, nth);
      EXPECT_EQ(Run(kOneFileBlock), 2);
      EXPECT_EQ(output(), Opening("FIX.PAT") + testing::ErrorReport(FailureForErrno(error_number)));
      EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
    }
  }
}

TEST_F(MendexRunTest, AFailedWriteOnTheSecondFileWritesTheFirstOneBack) {
  for (const int error_number : {ENOSPC, EIO, EROFS}) {
    for (const std::string failing : {"A.EXE", "B.EXE"}) {
      for (int nth = 1; nth <= 2; ++nth) {
        SCOPED_TRACE("errno " + std::to_string(error_number) + ", " + failing + " at write " +
                     std::to_string(nth));
        dir_.Write("A.EXE", kOriginal);
        dir_.Write("B.EXE", kOriginal);
        FailAt(Op::kWrite, failing, error_number, nth);
        EXPECT_EQ(Run(kTwoFileBlock), 2);
        EXPECT_EQ(output(),
                  Opening("FIX.PAT") + testing::ErrorReport(FailureForErrno(error_number)));
        EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
        EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
        EXPECT_EQ(system_->signal_holds, 0);
      }
    }
  }
  // Without a fault both files are written, each in two runs, with the signals held meanwhile.
  EXPECT_EQ(Run(kTwoFileBlock), 0);
  EXPECT_EQ(dir_.Read("A.EXE"), kOneFilePatched);
  EXPECT_EQ(dir_.Read("B.EXE"), kTwoFilePatchedB);
  EXPECT_EQ(faults_->Count("write A.EXE 2 2"), 1);
  EXPECT_EQ(faults_->Count("write A.EXE 5 1"), 1);
  EXPECT_EQ(faults_->Count("write B.EXE 10 2"), 1);
  EXPECT_EQ(faults_->Count("write B.EXE 13 1"), 1);
  EXPECT_EQ(system_->signal_holds, 0);
}

TEST_F(MendexRunTest, WhenTheWriteBackFailsTooTheFirstFailureIsReported) {
  FailAt(Op::kWrite, "A.EXE", ENOSPC, 2);  // the run "Z" fails: disk full
  FailAt(Op::kWrite, "A.EXE", EIO, 3);     // and so does writing "23" back over "WX"
  EXPECT_EQ(Run(kOneFileBlock), 2);
  EXPECT_EQ(output(), Opening("FIX.PAT") + testing::ErrorReport(61));
  EXPECT_EQ(dir_.Read("A.EXE"), "01WX456789abcdef");  // what the failed write-back left
}

TEST_F(MendexRunTest, EveryWrittenFileIsFlushedWhenClosedAndNoOtherIs) {
  const Patch patch = Patch{"XA,B", "PA,B"}
                          .Block("S2,2:1:217:", {"D87"})
                          .Line("PA")  // closes both files, and opens A.EXE again
                          .Line("END");
  dir_.Write("B.EXE", "01W3456789abcdef");  // the block is already present in B.EXE
  EXPECT_EQ(Run(patch), 0);
  EXPECT_EQ(faults_->Count("flush "), 1);
  EXPECT_EQ(faults_->Count("flush A.EXE"), 1);
  // The patch file the existence test opened is the one the run reads. A file closed
  // unwritten stays open for the next open of its name: the X line's probes for the two-name
  // P line. Written, A.EXE is closed at the one-name P line; that one's A.EXE, and B.EXE, once
  // the run is over. Where a file held open stands in the way of others, each target is opened
  // and closed once more.
  const int again = faults_->OpenFilesHinderNoOne() ? 0 : 1;
  EXPECT_EQ(faults_->Count("close A.EXE"), 2 + again);
  EXPECT_EQ(faults_->Count("close B.EXE"), 1 + again);
  EXPECT_EQ(faults_->Count("close FIX.PAT"), 1);
  EXPECT_EQ(faults_->Count("open FIX.PAT"), 1);
  EXPECT_EQ(faults_->Count("open A.EXE"), 2 + again);  // the probe, and again after the write
  EXPECT_EQ(faults_->Count("open B.EXE"), 1 + again);
}

TEST_F(MendexRunTest, AOneNamePLineAfterATwoNameOneClosesTheSecondFile) {
  const Patch patch = Patch{"XA,B", "PA,B", "PA"}.Block("S2:1:217:", {"D87"}).Line("END");
  EXPECT_EQ(Run(patch), 0);
  // The probe's, kept open for the two-name P line where nobody is hindered by that.
  const int again = faults_->OpenFilesHinderNoOne() ? 0 : 1;
  EXPECT_EQ(faults_->Count("open B.EXE"), 1 + again);
  EXPECT_EQ(faults_->Count("close B.EXE"), 1 + again);
  // The one-name P line let go of it before the block was written: only A.EXE is written.
  EXPECT_EQ(faults_->Count("write A.EXE 2 1"), 1);
  EXPECT_EQ(faults_->Count("write B.EXE"), 0);
  EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
}

TEST_F(MendexRunTest, APresentBlockWhoseCodeIsNot217IsWrittenAgain) {
  const Patch patch = Patch{"XA", "PA"}.Block("S2:2:5:", {"D50,51"}).Line("END");
  EXPECT_EQ(Run(patch), 0);
  EXPECT_EQ(output(), Opening("FIX.PAT") + testing::Completion());
  EXPECT_EQ(faults_->Count("write A.EXE 2 2"), 1);
  EXPECT_EQ(faults_->Count("flush A.EXE"), 1);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}

TEST_F(MendexRunTest, TheChecksOfABlockStillRunWhenNoSelectedFileIsPresent) {
  // C.EXE is not there: the user goes on with A.EXE alone, then selects C.EXE.
  const Patch patch = Patch{"XA,C", "PC", "S2:1:217:0", "D87", "END"};
  EXPECT_EQ(Run(patch, "Y\n"), 2);
  EXPECT_NE(output().find("Patch data error 2005 has occurred!"), std::string::npos) << output();
  EXPECT_EQ(faults_->Count("write "), 0);
  // The probe only: the name as written, then as the listing finds it.
  EXPECT_EQ(faults_->Count("open C.EXE"), 2);
}

TEST_F(MendexRunTest, AFailedFlushAtTheEndIsReportedInsteadOfCompletion) {
  FailAt(Op::kFlush, "A.EXE", EIO);
  EXPECT_EQ(Run(kOneFileBlock), 2);
  EXPECT_EQ(output(), Opening("FIX.PAT") + testing::ErrorReport(72));
  EXPECT_EQ(dir_.Read("A.EXE"), kOneFilePatched);  // written, but not known to be on the disk
}

TEST_F(MendexRunTest, ALaterFailureKeepsEarlierBlocksAndAFailedCloseIsStillReported) {
  // Two blocks: 'b' becomes 'B', then 'd' must be 'D' (it is not) before it becomes 'x'.
  const Patch patch = Patch{"XA", "PA"}
                          .Block("S11:1:217:", {"M1:1:98", "D66"})
                          .Block("S13:1:217:", {"M1:1:68", "D120"})
                          .Line("END");
  FailAt(Op::kFlush, "A.EXE", EIO);
  EXPECT_EQ(Run(patch), 2);
  EXPECT_EQ(output(),
            Opening("FIX.PAT") + testing::WrongFileReport("A.EXE") + testing::ErrorReport(72));
  EXPECT_EQ(dir_.Read("A.EXE"), "0123456789aBcdef");
}

TEST_F(MendexRunTest, ThePatchFileTheStartUpFoundIsTheOneRead) {
  // The test of whether the patch file is there opens it, and the run reads that file: another
  // put under its name meanwhile is not read, and the name is not looked up again.
  dir_.Write("FIX.PAT", PatchText({"END"}));
  dir_.Write("OTHER.PAT", PatchText({"V9.9", "END"}));
  testing::ScriptedSystem system(dir_.folder(), "");
  FaultSystem faults(system);
  bool opened = false;
  bool swapped = false;
  faults.before_operation = [&](Op op, const std::string& path) {
    if (!opened || swapped) {
      opened = op == Op::kOpen && path == "FIX.PAT";
      return;
    }
    swapped = true;  // just after the first open
    try {
      dir_.Rename("OTHER.PAT", "FIX.PAT");
    } catch (const std::exception&) {
      // Windows refuses it for a file in use: the name stays the file's.
    }
  };
  EXPECT_EQ(RunMendex(faults, "FIX.PAT"), 0);
  EXPECT_EQ(system.output, Opening("FIX.PAT") + testing::Completion());
  EXPECT_EQ(faults.Count("open FIX.PAT"), 1);
}

TEST_F(MendexRunTest, AConsoleThatCannotBeWrittenIsToldAsStandardOutput) {
  FailAt(Op::kOutput, "", EPIPE, 0);
  EXPECT_EQ(Run(kOneFileBlock), 2);
  EXPECT_EQ(system_->errors,
            "mendex: standard output: error 51: Broken pipe; the patch sequence had completed, "
            "and only its last lines were lost\n");
  EXPECT_EQ(dir_.Read("A.EXE"), kOneFilePatched);  // the output is written only at the end
  // A line on standard error flushes the output first: the failure met there is still the
  // run's, told once, not lost.
  for (const char* option : {"-v", "-n"}) {
    SCOPED_TRACE(option);
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("FIX.PAT", kOneFileBlock.Text());
    system_ = std::make_unique<testing::ScriptedSystem>(dir_.folder(), "");
    faults_ = std::make_unique<FaultSystem>(*system_);
    faults_->FailAt(Op::kOutput, "", EPIPE, 0);
    EXPECT_EQ(RunMendexCommand(*faults_, {option, "FIX.PAT"}), 2);
    EXPECT_NE(system_->errors.find("mendex: standard output: error 51: Broken pipe"),
              std::string::npos)
        << system_->errors;
  }
}

TEST_F(MendexRunTest, OnATerminalTheScreenIsClearedAndTheTerminalEchoes) {
  dir_.Write("FIX.PAT", PatchText({"C3.00A", "END"}));
  testing::ScriptedSystem system(dir_.folder(), "fix.pat\ny\n");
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

TEST_F(MendexRunTest, AnAnswerThatTheEndOfInputCutsOffOnATerminalIsEndedByTheProgram) {
  dir_.Write("FIX.PAT", PatchText({"C3.00A", "'next", "END"}));
  testing::ScriptedSystem system(dir_.folder(), "y");  // Ctrl-D after the y, not Enter
  system.input_is_terminal = true;
  system.output_is_terminal = true;
  EXPECT_EQ(RunMendex(system, "FIX.PAT"), 0);
  EXPECT_NE(system.output.find(testing::kContinueQuestion + "\nnext\n"), std::string::npos)
      << system.output;
}

TEST_F(MendexRunTest, AConsoleReadThatFailsEndsTheLineBeforeTheReport) {
  FailAt(Op::kInput, "", EIO);
  EXPECT_EQ(Run(Patch{"C3.00A", "END"}, "y\n"), 2);
  EXPECT_EQ(output(), Opening("FIX.PAT") + testing::Compatibility("3.00A") +
                          testing::kContinueQuestion + "\n" + testing::ErrorReport(72));
}

}  // namespace
}  // namespace mendex
