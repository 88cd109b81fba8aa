// --all-or-nothing: the run goes as always, its transcript unchanged, and writes its changes
// only once it has completed. Tried on the real binary as a careful user would (a typo in a
// later block, a file of another build, the answer N), and in-process with a disk that fails
// or that another program changes while the run holds its changes.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/mendex.h"
#include "session/run_record.h"
#include "testing/fault_system.h"
#include "testing/process_fixture.h"
#include "testing/scripted_system.h"

namespace mendex {
namespace {

using testing::Patch;
using testing::ProcessResult;
using Op = testing::FaultSystem::Op;

const std::string kOriginal = "0123456789abcdefghij";
const char* const kNothingWritten =
    "mendex: --all-or-nothing: the run did not complete: nothing was written\n";

// `text` with its first `typed` in place of `meant`, as a typist's slip makes it.
std::string Mistyped(std::string text, const std::string& meant, const std::string& typed) {
  return text.replace(text.find(meant), meant.size(), typed);
}

// Three blocks in A.EXE and B.EXE, the third one at `third`.
Patch ThreeBlocks(const std::vector<std::string>& third, const std::string& before_third = "") {
  Patch patch = Patch{"XA,B", "PA,B"}
                    .Block("S2,2:2:217:", {"M2:1:50,51", "D87,88"})
                    .Block("S5,5:1:217:", {"M1:1:53", "D89"});
  if (!before_third.empty()) patch.Line(before_third);
  return patch.Block("S9,9:1:217:", third).Line("END");
}

class AllOrNothingTest : public testing::ProcessTest {
 protected:
  void PutOriginals() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
  }
};

TEST_F(AllOrNothingTest, OnlyARunThatCompletesWritesAndItsTranscriptIsTheRunsOwn) {
  const struct {
    const char* what;
    std::string patch;
    std::string input;
    int status;
  } cases[] = {
      {"every block sound", ThreeBlocks({"M1:1:57", "D90"}).Text(), "", 0},
      {"a typo in the third block's D line",
       Mistyped(ThreeBlocks({"M1:1:57", "D90"}).Text(), "D90", "D91"), "", 2},
      {"the third block's old byte of another build", ThreeBlocks({"M1:1:56", "D90"}).Text(), "",
       1},
      {"the answer N after two blocks", ThreeBlocks({"M1:1:57", "D90"}, "C3.00A").Text(), "N\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("FIX.PAT", c.patch);
    PutOriginals();
    const ProcessResult plain = Run({"FIX.PAT"}, c.input);
    const std::string plain_a = dir_.Read("A.EXE");
    PutOriginals();
    const ProcessResult held = Run({"--all-or-nothing", "FIX.PAT"}, c.input);
    EXPECT_EQ(held.output, plain.output);
    EXPECT_EQ(held.exit_status, c.status);
    EXPECT_EQ(plain.exit_status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(dir_.Read("A.EXE"), plain_a);
      EXPECT_EQ(dir_.Read("B.EXE"), plain_a);
      EXPECT_EQ(held.errors, "");
    } else {
      EXPECT_NE(plain_a, kOriginal);  // the plain run wrote its first blocks
      EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
      EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
      EXPECT_NE(held.errors.find(kNothingWritten), std::string::npos) << held.errors;
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"A.EXE", "B.EXE", "FIX.PAT"}));
  }
}

TEST_F(AllOrNothingTest, BackupsAreMadeOnlyAsTheChangesAreWrittenAndADryRunWritesNone) {
  dir_.Write("FIX.PAT", Mistyped(ThreeBlocks({"M1:1:57", "D90"}).Text(), "D90", "D91"));
  PutOriginals();
  EXPECT_EQ(Run({"-b", "--all-or-nothing", "FIX.PAT"}).exit_status, 2);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"A.EXE", "B.EXE", "FIX.PAT"}));

  dir_.Write("FIX.PAT", ThreeBlocks({"M1:1:57", "D90"}).Text());
  const ProcessResult dry = Run({"-n", "--all-or-nothing", "-b", "FIX.PAT"});
  EXPECT_EQ(dry.exit_status, 0);
  EXPECT_EQ(dry.errors, "mendex: --dry-run: nothing was written, created or deleted\n");
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);

  EXPECT_EQ(Run({"-b", "--all-or-nothing", "FIX.PAT"}).exit_status, 0);
  EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE.orig"), kOriginal);
  EXPECT_EQ(dir_.Read("A.EXE"), "01WX4Y678Zabcdefghij");
}

TEST_F(AllOrNothingTest, ALinkThatStaysInTheFolderIsWrittenAsAPlainRunWritesIt) {
#ifdef _WIN32
  GTEST_SKIP() << "making a symbolic link needs a right the tests do not have";
#endif
  dir_.Write("FIX.PAT", ThreeBlocks({"M1:1:57", "D90"}).Text());
  dir_.Write("REAL.BIN", kOriginal);
  dir_.Write("B.EXE", kOriginal);
  std::filesystem::create_symlink("REAL.BIN", dir_.path() + "/A.EXE");
  const ProcessResult held = Run({"--all-or-nothing", "FIX.PAT"});
  EXPECT_EQ(held.exit_status, 0) << held.errors;
  EXPECT_EQ(held.errors, "");
  EXPECT_EQ(dir_.Read("REAL.BIN"), "01WX4Y678Zabcdefghij");
  EXPECT_EQ(dir_.Read("B.EXE"), "01WX4Y678Zabcdefghij");
}

TEST_F(AllOrNothingTest, AFailureOfStandardOutputAfterTheWritesSaysWhatWasWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "no full device to write to here";
#else
  // Standard output is a full disk: the transcript's last lines fail, after every change has
  // reached the files.
  const std::string patch = ThreeBlocks({"M1:1:57", "D90"}).Text();
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-y", "--all-or-nothing"},
        {"-y", "-b", "--all-or-nothing"},
        {"-y"}}) {
    PutOriginals();
    dir_.Write("FIX.PAT", patch);
    std::vector<std::string> arguments = options;
    arguments.push_back("FIX.PAT");
    const ProcessResult result =
        Run(arguments, "",
            testing::ProcessOptions::Under({"sh", "-c", "exec \"$@\" >/dev/full", "sh"}));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(dir_.Read("A.EXE"), "01WX4Y678Zabcdefghij");
    EXPECT_EQ(result.errors.find("mendex: standard output: error 61: "), 0u) << result.errors;
    EXPECT_NE(result.errors.find("the patch sequence had completed"), std::string::npos);
    EXPECT_EQ(result.errors.find("nothing was written"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("no file was changed"), std::string::npos) << result.errors;
    if (options.size() > 1) {
      EXPECT_NE(result.errors.find("--all-or-nothing: every change was written, each file whole: "
                                   "A.EXE, B.EXE\n"),
                std::string::npos)
          << result.errors;
    }
  }
#endif
}

TEST_F(AllOrNothingTest, VerboseTellsWhatIsToBeWritten) {
  dir_.Write("FIX.PAT", Patch{"XA", "PA"}.Block("S2:1:217:", {"D87"}).Line("END").Text());
  const std::string dry_run = "mendex: --dry-run: nothing was written, created or deleted\n";
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
  } cases[] = {
      {{"-v", "--all-or-nothing", "FIX.PAT"},
       "FIX.PAT:3: A.EXE: offset 2, 1 byte: to be written once the run completes\n"},
      {{"-v", "-n", "FIX.PAT"}, "FIX.PAT:3: A.EXE: offset 2, 1 byte: would write\n" + dry_run},
      // A dry run writes nothing, however its changes would be written.
      {{"-v", "-n", "--all-or-nothing", "FIX.PAT"},
       "FIX.PAT:3: A.EXE: offset 2, 1 byte: would write\n" + dry_run},
  };
  for (const auto& c : cases) {
    std::string command = "mendex";
    for (const std::string& argument : c.arguments) command += " " + argument;
    SCOPED_TRACE(command);
    PutOriginals();
    EXPECT_EQ(Run(c.arguments).errors, c.errors);
  }
}

// The same in-process, with the disk's faults and what another program does at hand.
class HeldRunTest : public ::testing::Test {
 protected:
  HeldRunTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
    dir_.Write("FIX.PAT", ThreeBlocks({"M1:1:57", "D90"}).Text());
    system_ = std::make_unique<testing::ScriptedSystem>(dir_.folder(), "");
    faults_ = std::make_unique<testing::FaultSystem>(*system_);
    faults_->before_operation = [this](Op op, const std::string& path) {
      if (meanwhile_) meanwhile_(op, path);
    };
  }

  int Run() { return RunMendexCommand(*faults_, {"--all-or-nothing", "FIX.PAT"}); }

  testing::TempDir dir_;
  std::unique_ptr<testing::ScriptedSystem> system_;
  std::unique_ptr<testing::FaultSystem> faults_;
  std::function<void(Op, const std::string&)> meanwhile_;
};

// The index of the first line of `log` from `from` on that starts with `prefix`; the log's
// length where none does.
std::size_t Next(const std::vector<std::string>& log, const std::string& prefix,
                 std::size_t from = 0) {
  while (from < log.size() && log[from].rfind(prefix, 0) != 0) ++from;
  return from;
}

TEST_F(HeldRunTest, TheWritesAreMadeWithTheSignalsHeldAndAreOnTheDiskBeforeTheRecordGoes) {
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string>& log = faults_->log;
  // The run's blocks hold the signals as they go, in memory; the writes to the disk come after.
  const std::size_t first_write = Next(log, "write A.EXE");
  std::size_t hold = 0;
  for (std::size_t at = 0; at < first_write; ++at) {
    if (log[at] == "hold") hold = at;
  }
  const std::size_t release = Next(log, "release", hold);
  const std::size_t record_goes = Next(log, "delete MENDEX.JNL");
  ASSERT_LT(record_goes, log.size());
  for (const std::string target : {"A.EXE", "B.EXE"}) {
    SCOPED_TRACE(target);
    std::size_t last_write = log.size();
    for (std::size_t at = 0; at < log.size(); ++at) {
      if (log[at].rfind("write " + target, 0) == 0) {
        EXPECT_TRUE(at > hold && at < release) << log[at];
        last_write = at;
      }
    }
    ASSERT_LT(last_write, log.size());
    EXPECT_LT(Next(log, "sync " + target, last_write), record_goes);
  }
}

TEST_F(HeldRunTest, WhatAFailedWriteWroteIsPutBackAndOnTheDisk) {
  faults_->FailAt(Op::kWrite, "B.EXE", ENOSPC, 2);
  EXPECT_EQ(Run(), 2);
  const std::vector<std::string>& log = faults_->log;
  // Put back last first: a kill in the middle leaves a start of the writes as they were made.
  std::vector<std::string> writes;
  for (const std::string& entry : log) {
    if (entry.rfind("write A.EXE", 0) == 0 || entry.rfind("write B.EXE", 0) == 0) {
      writes.push_back(entry);
    }
  }
  // (The failed write is logged as such, and left out here.)
  EXPECT_EQ(writes,
            (std::vector<std::string>{"write A.EXE 2 2", "write A.EXE 5 1", "write A.EXE 9 1",
                                      "write B.EXE 2 2", "write B.EXE 5 1", "write B.EXE 2 2",
                                      "write A.EXE 9 1", "write A.EXE 5 1", "write A.EXE 2 2"}));
  std::size_t last_write = 0;
  for (std::size_t at = 0; at < log.size(); ++at) {
    if (log[at].rfind("write A.EXE", 0) == 0) last_write = at;
  }
  EXPECT_LT(Next(log, "sync A.EXE", last_write), log.size());
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}

TEST_F(HeldRunTest, AWriteThatFailsPutsBackEveryChangeInEveryFile) {
  // A.EXE takes its three stretches, then B.EXE's second write fails.
  faults_->FailAt(Op::kWrite, "B.EXE", ENOSPC, 2);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
  EXPECT_EQ(faults_->Count("write A.EXE"), 6);  // three written, three put back
  EXPECT_EQ(system_->errors.find("mendex: B.EXE: error 61: "), 0u) << system_->errors;
  EXPECT_NE(system_->errors.find(kNothingWritten), std::string::npos) << system_->errors;
  EXPECT_EQ(system_->output.find("Patch sequence complete."), std::string::npos);
  EXPECT_FALSE(dir_.Exists(kRecordName));
}

TEST_F(HeldRunTest, ChangesThatCannotBePutBackStayOnTheRecordForTheNextRun) {
  faults_->FailAt(Op::kWrite, "B.EXE", ENOSPC, 2);
  faults_->FailAt(Op::kWrite, "A.EXE", EIO, 4);  // the first put back of A.EXE
  EXPECT_EQ(Run(), 2);
  EXPECT_NE(system_->errors.find("the changes could not all be put back"), std::string::npos)
      << system_->errors;
  EXPECT_TRUE(dir_.Exists(kRecordName));
  // The next run of the patch file, without faults, finishes the job.
  faults_ = std::make_unique<testing::FaultSystem>(*system_);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dir_.Read("A.EXE"), "01WX4Y678Zabcdefghij");
  EXPECT_EQ(dir_.Read("B.EXE"), "01WX4Y678Zabcdefghij");
  EXPECT_FALSE(dir_.Exists(kRecordName));
}

TEST_F(HeldRunTest, TheCopiesOfBackupsStayAndAreNamedWhereTheWritesFail) {
  // Both files are copied before the first write; B.EXE's first write fails.
  faults_->FailAt(Op::kWrite, "B.EXE", ENOSPC, 1);
  EXPECT_EQ(RunMendexCommand(*faults_, {"-b", "--all-or-nothing", "FIX.PAT"}), 2);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE.orig"), kOriginal);
  EXPECT_FALSE(dir_.Exists(kRecordName));
  EXPECT_NE(system_->errors.find("the run did not complete: no file was changed; the copies -b "
                                 "made stay: A.EXE.orig, B.EXE.orig\n"),
            std::string::npos)
      << system_->errors;
}

TEST_F(HeldRunTest, ACopyThatCannotBeMadeLeavesNoRecordOfTheRun) {
  // A.EXE is copied and named on the record; B.EXE.orig is a folder, so B.EXE cannot be.
  std::filesystem::create_directory(dir_.path() + "/B.EXE.orig");
  EXPECT_NE(RunMendexCommand(*faults_, {"-b", "--all-or-nothing", "FIX.PAT"}), 0);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
  EXPECT_FALSE(dir_.Exists(kRecordName));
}

TEST_F(HeldRunTest, WhereNoRecordCanBeKeptTheRunSaysSoOnceAndGoesOn) {
  faults_->FailAt(Op::kOpen, kRecordName, EACCES, 0);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dir_.Read("A.EXE"), "01WX4Y678Zabcdefghij");
  const std::string note = "no record of this run can be kept";
  const std::size_t first = system_->errors.find(note);
  EXPECT_NE(first, std::string::npos) << system_->errors;
  EXPECT_EQ(system_->errors.find(note, first + 1), std::string::npos) << system_->errors;
}

TEST_F(HeldRunTest, AFileChangedWhileTheRunHeldItsChangesIsNotWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "no other program can write a file this system has open for writing";
#endif
  // Another program changes B.EXE after the run has checked it, just as the changes are about
  // to be written: A.EXE's length is asked for the second time (the first was when it opened).
  const struct {
    const char* what;
    std::string b_then;
    int status;
  } cases[] = {
      {"a byte no block looks at", "0123456789abcdefghiJ", 0},
      {"a byte a block replaces", "01234Q6789abcdefghij", 2},
      {"its length", kOriginal + "x", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
    system_ = std::make_unique<testing::ScriptedSystem>(dir_.folder(), "");
    faults_ = std::make_unique<testing::FaultSystem>(*system_);
    int sizes = 0;
    faults_->before_operation = [&](Op op, const std::string& path) {
      if (op == Op::kSize && path == "A.EXE" && ++sizes == 2) dir_.Write("B.EXE", c.b_then);
    };
    EXPECT_EQ(Run(), c.status);
    ASSERT_GE(sizes, 2);
    if (c.status == 0) continue;
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
    EXPECT_EQ(dir_.Read("B.EXE"), c.b_then);
    EXPECT_NE(system_->errors.find("mendex: FIX.PAT:0"), 0u);
    EXPECT_NE(system_->errors.find(kNothingWritten), std::string::npos) << system_->errors;
  }
}

}  // namespace
}  // namespace mendex
