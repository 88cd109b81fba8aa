// The record of a run, on the real binary: only the record a cut run of this patch file left, on
// the file as that run found it, finishes a block; only a file the program made is a record; and
// one run at a time writes in a folder.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <thread>
#include <vector>

#include "session/run_record.h"
#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Patch;
using testing::ProcessResult;

const std::string kOriginal = "0123456789abcdefghijklmnopqrstuvwxyz";
// Two blocks: "2345" at 2 becomes "WXYZ", "k" at 20 becomes "K".
const Patch kTwoBlocks = Patch{"XA", "PA"}
                             .Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,89,90"})
                             .Block("S20:1:217:", {"M1:1:107", "D75"})
                             .Line("END");
const std::string kDone = "01WXYZ6789abcdefghijKlmnopqrstuvwxyz";

#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

class RecordTest : public testing::ProcessTest {
 protected:
  RecordTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("FIX.PAT", kTwoBlocks.Text());
  }

  // A run killed half way through its first write: A.EXE holds "01WX" and the rest as it was,
  // and the record of the run is left. False where no run can be killed here.
  bool LeaveACutRun(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = options;
    arguments.push_back("FIX.PAT");
    if (!RunKilledAtWrite(arguments, "", 1)) return false;
    EXPECT_EQ(dir_.Read("A.EXE"), "01WX456789abcdefghijklmnopqrstuvwxyz");
    return dir_.Exists(kRecordName);
  }
};

TEST_F(RecordTest, ARunsOwnPartOfTheRecordFinishesNothing) {
  // Another build, which holds the first new byte of the second block: the run writes the first
  // block, so names the file on the record, and must still refuse the second.
  dir_.Write("A.EXE", "0123456789abcdefghijKlmnopqrstuvwxyz");
  dir_.Write("FIX.PAT", Patch{"XA", "PA"}
                            .Block("S2:4:217:", {"M4:1:50,51,52,53", "D87,88,89,90"})
                            .Block("S20:2:217:", {"M2:1:107,108", "D75,76"})
                            .Line("END")
                            .Text());
  const ProcessResult result = Run({"FIX.PAT"});
  EXPECT_EQ(result.exit_status, 1) << result.errors;
  EXPECT_EQ(dir_.Read("A.EXE"), "01WXYZ6789abcdefghijKlmnopqrstuvwxyz");
  EXPECT_FALSE(dir_.Exists(kRecordName));
}

TEST_F(RecordTest, ARecordVouchesOnlyForTheFileTheCutRunFound) {
  // After a genuine cut, another build is copied over the file (the same inode): as long, with
  // the same half-written block, and one byte else that differs.
  const struct {
    const char* what;
    std::string state;
    int status;
  } cases[] = {
      {"the file as the cut left it", "01WX456789abcdefghijklmnopqrstuvwxyz", 0},
      {"another build copied over it", "01WX456789abcdefghijklmnopqrstuvwxyZ", 1},
      {"another build of another length", "01WX456789abcdefghijklmnopqrstuvwxy", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (dir_.Exists(kRecordName)) dir_.Remove(kRecordName);
    dir_.Write("A.EXE", kOriginal);
    if (!LeaveACutRun()) GTEST_SKIP() << "no run can be killed here";
    dir_.Write("A.EXE", c.state);  // in place, as cp writes it
    const ProcessResult result = Run({"FIX.PAT"});
    EXPECT_EQ(result.exit_status, c.status) << result.errors;
    EXPECT_EQ(dir_.Read("A.EXE"), c.status == 0 ? kDone : c.state);
  }
}

TEST_F(RecordTest, BackupNeverCopiesAFileAnInterruptedRunMayHaveLeftHalfWritten) {
  if (!LeaveACutRun()) GTEST_SKIP() << "no run can be killed here";
  const ProcessResult result = Run({"-b", "FIX.PAT"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.output, testing::Opening("FIX.PAT") + testing::ErrorReport(75));
  EXPECT_NE(result.errors.find("A.EXE: error 75: an interrupted run may have left a block half "
                               "written in it"),
            std::string::npos)
      << result.errors;
  EXPECT_FALSE(dir_.Exists("A.EXE.orig"));
  EXPECT_EQ(dir_.Read("A.EXE"), "01WX456789abcdefghijklmnopqrstuvwxyz");
  // Without -b the job is done; a copy the cut run made itself holds the file as it was.
  EXPECT_EQ(Run({"FIX.PAT"}).exit_status, 0);
  EXPECT_EQ(dir_.Read("A.EXE"), kDone);
  dir_.Write("A.EXE", kOriginal);
  if (!LeaveACutRun({"-b"})) GTEST_SKIP() << "no run can be killed here";
  EXPECT_EQ(Run({"-b", "FIX.PAT"}).exit_status, 0);
  EXPECT_EQ(dir_.Read("A.EXE"), kDone);
  EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
}

TEST_F(RecordTest, OnlyAFileTheProgramMadeIsARecordAndNothingElseIsWrittenOrRemoved) {
#ifdef _WIN32
  GTEST_SKIP() << "no hard links and modes to make here";
#else
  const struct {
    const char* what;
    void (*make)(const testing::TempDir& dir);
  } cases[] = {
      {"a hard link to the target",
       [](const testing::TempDir& dir) { dir.HardLink("A.EXE", kRecordName); }},
      {"a hard link to the patch file",
       [](const testing::TempDir& dir) { dir.HardLink("FIX.PAT", kRecordName); }},
      {"a file of the user's own",
       [](const testing::TempDir& dir) { dir.Write(kRecordName, "my notes\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (dir_.Exists(kRecordName)) dir_.Remove(kRecordName);
    dir_.Write("A.EXE", kOriginal);
    c.make(dir_);
    const std::string patch = dir_.Read("FIX.PAT");
    const ProcessResult result = Run({"FIX.PAT"});
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_EQ(dir_.Read("A.EXE"), kDone);
    EXPECT_EQ(dir_.Read("FIX.PAT"), patch);
    ASSERT_TRUE(dir_.Exists(kRecordName));
    const std::string left = dir_.Read(kRecordName);
    EXPECT_TRUE(left == kDone || left == patch || left == "my notes\n") << left;
    EXPECT_EQ(result.errors,
              "mendex: MENDEX.JNL: this file is no record of mendex's (one it made for this user "
              "alone, with one name and its first line): it is left as it is, and this run keeps "
              "no record\n");
  }
#endif
}

TEST_F(RecordTest, ARecordWithASecondNameIsNoLongerARecord) {
#ifdef _WIN32
  GTEST_SKIP() << "no hard links to make here";
#else
  if (!LeaveACutRun()) GTEST_SKIP() << "no run can be killed here";
  ASSERT_TRUE(dir_.HardLink(kRecordName, "SECOND.JNL"));
  const std::string record = dir_.Read(kRecordName);
  const ProcessResult result = Run({"FIX.PAT"});
  EXPECT_EQ(result.exit_status, 1);  // the cut is not finished on its word
  EXPECT_EQ(dir_.Read("A.EXE"), "01WX456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(dir_.Read(kRecordName), record);
  EXPECT_NE(result.errors.find("no record of mendex's"), std::string::npos) << result.errors;
#endif
}

TEST_F(RecordTest, TheRecordIsTheUsersAloneWhateverTheUmask) {
#ifndef MENDEX_INTERRUPTED_WRITE_SHIM
  GTEST_SKIP() << "no run can be killed here, nor modes seen";
#else
  testing::ProcessOptions options =
      testing::ProcessOptions::Under({"sh", "-c", "umask 000; exec \"$@\"", "sh"});
  options.environment = {"LD_PRELOAD=" MENDEX_INTERRUPTED_WRITE_SHIM, "MENDEX_SHIM_WRITE=1",
                         "MENDEX_SHIM_SIGNAL=9",
                         "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
  if (Run({"FIX.PAT"}, "", options).exit_status != 128 + 9) GTEST_SKIP() << "no kill here";
  struct stat record {};
  ASSERT_EQ(::stat((dir_.path() + "/" + kRecordName).c_str(), &record), 0);
  EXPECT_EQ(record.st_mode & 07777, 0600u);
#endif
}

#ifndef _WIN32
// Holds the folder `path` as a run of mendex does, until it goes.
class FolderHeld {
 public:
  explicit FolderHeld(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderHeld() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderHeld(const FolderHeld&) = delete;
  FolderHeld& operator=(const FolderHeld&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};
#endif

TEST_F(RecordTest, ARunThatWouldWriteWhereAnotherIsAtWorkStopsBeforeItsFirstWrite) {
#ifdef _WIN32
  GTEST_SKIP() << "the folder is held there by a named mutex, which another test holds";
#else
  const FolderHeld other(dir_.path());
  ASSERT_TRUE(other.held());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"FIX.PAT"}, {"-b", "FIX.PAT"}}) {
    const ProcessResult result = Run(arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.output, testing::Opening("FIX.PAT") + testing::ErrorReport(75));
    EXPECT_EQ(result.errors,
              "mendex: FIX.PAT:3: error 75: another mendex run is at work in this folder\n");
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
    EXPECT_FALSE(dir_.Exists(kRecordName));
    EXPECT_FALSE(dir_.Exists("A.EXE.orig"));
  }
  // A run that writes nothing is not stopped.
  EXPECT_EQ(Run({"-n", "FIX.PAT"}).exit_status, 0);
  dir_.Write("A.EXE", kDone);
  EXPECT_EQ(Run({"FIX.PAT"}).exit_status, 0);
#endif
}

TEST_F(RecordTest, RunsAtOnceInOneFolderNeverMeetEachOthersFiles) {
  // Pairs of runs with -b, started together: each completes, or stops, before its first write,
  // with the cause; the file ends patched once, and its copy is the original.
  for (int pair = 0; pair < 10; ++pair) {
    dir_.Write("A.EXE", kOriginal);
    if (dir_.Exists("A.EXE.orig")) dir_.Remove("A.EXE.orig");
    ProcessResult first;
    ProcessResult second;
    std::thread one([&] { first = Run({"-y", "-b", "FIX.PAT"}); });
    std::thread two([&] { second = Run({"-y", "-b", "FIX.PAT"}); });
    one.join();
    two.join();
    for (const ProcessResult* result : {&first, &second}) {
      if (result->exit_status == 0) continue;
      EXPECT_EQ(result->exit_status, 2);
      // On Windows the other run's file, open for writing, is shared with no writer: the
      // second run stops as it opens it, before the folder is asked for.
      const bool in_use = result->errors.find("the file is in use") != std::string::npos;
      EXPECT_TRUE(result->errors.find("another mendex run is at work in this folder") !=
                      std::string::npos ||
                  (in_use && kOnWindows))
          << result->errors;
    }
    EXPECT_EQ(dir_.Read("A.EXE"), kDone);
    EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
    EXPECT_FALSE(dir_.Exists(kRecordName));
  }
}

}  // namespace
}  // namespace mendex
