// The copy that -b keeps, on the real binary: it carries no more rights than its original and
// keeps its time, it is there whole or not at all, and nothing under its name that is no copy
// is ever taken for one.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/run_record.h"
#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Patch;
using testing::ProcessResult;

const std::string kOriginal = "0123456789abcdef";
const std::string kPatched = "01W3456789abcdef";

class BackupTest : public testing::ProcessTest {
 protected:
  BackupTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("FIX.PAT",
               Patch{"XA", "PA"}.Block("S2:1:217:", {"M1:1:50", "D87"}).Line("END").Text());
  }

  ProcessResult RunWithBackup(const testing::ProcessOptions& options = {}) {
    return Run({"-b", "FIX.PAT"}, "", options);
  }
};

TEST_F(BackupTest, AnExistingNameIsKeptAsTheCopyOnlyWhereItCanBeOne) {
  const struct {
    const char* what;
    bool (*make)(const testing::TempDir& dir);
    const char* refusal;  // nullptr: kept as the copy
  } cases[] = {
      {"a copy of an earlier run",
       [](const testing::TempDir& dir) { return dir.Write("A.EXE.orig", "earlier"), true; },
       nullptr},
      {"an empty file",
       [](const testing::TempDir& dir) { return dir.Write("A.EXE.orig", ""), true; },
       "an empty file stands where the copy goes"},
      {"a hard link to the file itself",
       [](const testing::TempDir& dir) { return dir.HardLink("A.EXE", "A.EXE.orig"); },
       "this is another name of the file to copy, no copy of it"},
      {"a hard link to the patch file",
       [](const testing::TempDir& dir) { return dir.HardLink("FIX.PAT", "A.EXE.orig"); },
       "this is the patch file, no copy"},
      {"a link to the file itself",
       [](const testing::TempDir& dir) { return dir.Link("A.EXE", "A.EXE.orig"); },
       "a symbolic link stands where the copy goes"},
      {"a link to the patch file",
       [](const testing::TempDir& dir) { return dir.Link("FIX.PAT", "A.EXE.orig"); },
       "a symbolic link stands where the copy goes"},
      {"a link that leads nowhere",
       [](const testing::TempDir& dir) { return dir.Link("NOWHERE", "A.EXE.orig"); },
       "a symbolic link stands where the copy goes"},
      {"a folder", [](const testing::TempDir& dir) { return dir.MakeFolder("A.EXE.orig"), true; },
       "something that is no regular file stands where the copy goes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("A.EXE", kOriginal);
    if (!c.make(dir_)) continue;  // no links here
    const std::vector<std::string> names = dir_.Names();
    const ProcessResult result = RunWithBackup();
    if (c.refusal == nullptr) {
      EXPECT_EQ(result.exit_status, 0) << result.errors;
      EXPECT_EQ(dir_.Read("A.EXE.orig"), "earlier");
      EXPECT_EQ(dir_.Read("A.EXE"), kPatched);
    } else {
      EXPECT_EQ(result.exit_status, 2);
      EXPECT_EQ(result.errors,
                "mendex: FIX.PAT:3: A.EXE.orig: error 75: " + std::string(c.refusal) +
                    ": move it away, and run the patch again\n");
      EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
      EXPECT_EQ(dir_.Names(), names);
    }
    dir_.Remove("A.EXE.orig");
  }
}

TEST_F(BackupTest, AFileWhoseBlocksAreAllInPlaceIsNotCopied) {
  dir_.Write("A.EXE", kPatched);
  const ProcessResult result = RunWithBackup();
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_NE(result.output.find("This patch is already present in file A.EXE."), std::string::npos);
  EXPECT_FALSE(dir_.Exists("A.EXE.orig"));
}

TEST_F(BackupTest, TheCopyKeepsTheOriginalsModificationTime) {
  // Whole seconds, which every file system holds as they are; the user's own file, on any
  // system.
  const std::string original = dir_.path() + "/A.EXE";
  const auto long_ago = std::chrono::time_point_cast<std::chrono::seconds>(
                            std::filesystem::file_time_type::clock::now()) -
                        std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(original, long_ago);
  ASSERT_EQ(RunWithBackup().exit_status, 0);
  EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
  EXPECT_TRUE(std::filesystem::last_write_time(original + ".orig") == long_ago);
  EXPECT_EQ(dir_.Read("A.EXE"), kPatched);
  EXPECT_FALSE(std::filesystem::last_write_time(original) == long_ago);  // written now
}

#ifndef _WIN32
struct stat StatusOf(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

TEST_F(BackupTest, TheCopyKeepsTheAccessTimeTheFileHadBeforeTheRunReadIt) {
  // Both times long ago and equal: a read would move the access time, as a file system that
  // updates it only when it is not later than the modification time does.
  const std::string original = dir_.path() + "/A.EXE";
  const struct timespec long_ago[2] = {{600000000, 0}, {600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, original.c_str(), long_ago, 0), 0);
  ASSERT_EQ(RunWithBackup().exit_status, 0);
  const struct stat copy = StatusOf(original + ".orig");
  EXPECT_EQ(copy.st_atim.tv_sec, 600000000);
  EXPECT_EQ(copy.st_mtim.tv_sec, 600000000);
}

TEST_F(BackupTest, TheCopyNeverCarriesMoreRightsThanItsOriginalAndKeepsItsTime) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
  constexpr unsigned kRoot = 0;
  constexpr unsigned kUser = 65534;  // the user of the unprivileged runs, and that user's group
  const struct {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;       // the original's
    int runs_as;       // -1: root
    mode_t copy_mode;  // the copy is the user's, and in the user's group
  } cases[] = {
      {"root patches another user's setuid program: the copy is that user's, not root's", kUser,
       kUser, 04755, -1, 04755},
      {"a user patches a setgid file of a group the user is not in: the copy cannot have that "
       "group, and loses the setgid bit; the setuid bit of the user's own file stays",
       kUser, kRoot, 06755, static_cast<int>(kUser), 04755},
      {"a user patches another user's setuid file, which the user's group may write: the copy "
       "cannot have that owner, and loses the setuid bit",
       kRoot, kUser, 04775, static_cast<int>(kUser), 0775},
  };
  const std::string original = dir_.path() + "/A.EXE";
  const std::string copy = original + ".orig";
  ASSERT_EQ(::chown(dir_.path().c_str(), kUser, kUser), 0);  // the user may write here
  const std::filesystem::file_time_type long_ago =
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (dir_.Exists("A.EXE.orig")) dir_.Remove("A.EXE.orig");
    dir_.Write("A.EXE", kOriginal);
    ASSERT_EQ(::chown(original.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(original.c_str(), c.mode), 0);
    std::filesystem::last_write_time(original, long_ago);
    testing::ProcessOptions options;
    options.as_user = c.runs_as;
    const ProcessResult result = RunWithBackup(options);
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    const struct stat made = StatusOf(copy);
    EXPECT_EQ(made.st_uid, kUser);
    EXPECT_EQ(made.st_gid, kUser);
    EXPECT_EQ(made.st_mode & 07777, c.copy_mode);
    EXPECT_TRUE(std::filesystem::last_write_time(copy) == long_ago);
    EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
    EXPECT_EQ(dir_.Read("A.EXE"), kPatched);
  }
  ASSERT_EQ(::chown(dir_.path().c_str(), kRoot, kRoot), 0);
}

// Runs under strace, with `options` before the command.
class TracedBackupTest : public BackupTest {
 protected:
  void SetUp() override {
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "strace is not here, or may not trace";
    }
  }
  ProcessResult RunTraced(const std::vector<std::string>& options) {
    std::vector<std::string> wrapper{"strace", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0"};
    wrapper.insert(wrapper.end(), options.begin(), options.end());
    return RunWithBackup(testing::ProcessOptions::Under(wrapper));
  }
};

TEST_F(TracedBackupTest, ACopyThatFailsLeavesNothingAndTheFileUntouched) {
  // The copy's first write (the run's first), and its flush to the disk: each fails.
  for (const char* fault : {"pwrite64:error=ENOSPC:when=1", "fsync:error=EIO:when=1"}) {
    SCOPED_TRACE(fault);
    const std::vector<std::string> names = dir_.Names();
    const ProcessResult result =
        RunTraced({"-o", "/dev/null", "-e", std::string("inject=") + fault});
    EXPECT_EQ(result.exit_status, 2) << result.errors;
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
    EXPECT_EQ(dir_.Names(), names);
  }
}

TEST_F(TracedBackupTest, TheCopyIsOnTheDiskBeforeItsNameAndItsNameBeforeTheFirstWrite) {
  testing::TempDir traces;
  const std::string trace = traces.path() + "/trace";
  ASSERT_EQ(RunTraced({"-o", trace, "-e", "trace=fsync,linkat,renameat2,pwrite64"}).exit_status, 0);
  std::ifstream lines(trace);
  std::vector<std::string> calls;
  for (std::string line; std::getline(lines, line);)
    calls.push_back(line.substr(0, line.find('(')));
  // The copy's bytes and their flush, then its name and the flush of the folder that holds
  // it; only after them anything else (the run's record, then the file itself).
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"pwrite64", "fsync", "linkat", "fsync"}));
  EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
  EXPECT_EQ(dir_.Read("A.EXE"), kPatched);
}
#endif

}  // namespace
}  // namespace mendex
