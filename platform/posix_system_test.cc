/*
 * Exercises the POSIX system on real files in temporary directories, whose descriptors are what
 * relative names resolve against. Expected failures are compared by the number that EndingOf
 * reports. What would end or alter the test process itself, such as a fatal signal, a closed
 * standard stream or a change of user, happens in a forked child, and the parent judges it by the
 * wait status.
 */
#include "platform/posix_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/failure.h"
#include "testing/ending.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::EndingOf;
using testing::TempDir;

// An open that succeeds is closed again at once. The access is the creating one, so a free name in
// an existing folder would leave a file behind.
int OpenFailure(PosixSystem& system, const std::string& path) {
  return EndingOf([&] {
           system.CloseFile(system.OpenFile(path, System::Access::kReadWriteCreate), false);
         })
      .failure;
}

TEST(PosixSystemTest, OpenFailuresCarryTheirNumbers) {
  TempDir dir;
  ASSERT_EQ(::mkdirat(dir.fd(), "DIR", 0755), 0);
  PosixSystem system(dir.fd());
  // The lookup and the create both give ENOENT; only the check of the directory part, "NOSUCH",
  // turns this into kPathNotFound rather than kFileNotFound.
  EXPECT_EQ(OpenFailure(system, "NOSUCH/FIX.PAT"), kPathNotFound);
  EXPECT_EQ(OpenFailure(system, "DIR"), kAccessDenied);
  // The explicit length 3 keeps the NUL and the "B"; built from the literal alone, the string
  // would end at "A".
  EXPECT_EQ(OpenFailure(system, std::string("A\0B", 3)), kAccessDenied);
  EXPECT_FALSE(dir.Exists("A"));
  for (const System::Access access : {System::Access::kRead, System::Access::kReadWrite}) {
    EXPECT_EQ(EndingOf([&] { system.OpenFile("GONE.PAT", access); }).failure, kFileNotFound);
  }
  EXPECT_FALSE(dir.Exists("GONE.PAT"));  // only the probes create a missing name
}

TEST(PosixSystemTest, OnlyRegularFilesAreOpenedAndNoOpenWaits) {
  TempDir dir;
  PosixSystem system(dir.fd());
  ASSERT_EQ(::symlinkat("/dev/null", dir.fd(), "NULL.EXE"), 0);
  // Opening a pipe with no writer for reading would normally block, so a missing type check or
  // flag could hang here.
  ASSERT_EQ(::mkfifoat(dir.fd(), "PIPE.PAT", 0600), 0);
  ASSERT_EQ(::symlinkat("PIPE.PAT", dir.fd(), "TOPIPE.PAT"), 0);
  for (const std::string name : {"/dev/null", "NULL.EXE", "PIPE.PAT", "TOPIPE.PAT"}) {
    for (const System::Access access :
         {System::Access::kRead, System::Access::kReadWrite, System::Access::kReadWriteCreate}) {
      EXPECT_EQ(EndingOf([&] { system.OpenFile(name, access); }).failure, kAccessDenied) << name;
    }
  }
  struct stat info;
  EXPECT_EQ(::stat("/dev/null", &info), 0);
}

TEST(PosixSystemTest, ALinkIsFollowedToAFileButNeverCreatedThroughOrDeleted) {
  TempDir dir;
  TempDir elsewhere;
  PosixSystem system(dir.fd());
  const std::string outside = elsewhere.path() + "/OUTSIDE.EXE";
  ASSERT_EQ(::symlinkat(outside.c_str(), dir.fd(), "A.EXE"), 0);  // leads nowhere
  // No descriptor stands behind this result, so there is nothing to close.
  EXPECT_EQ(system.OpenFile("A.EXE", System::Access::kReadWriteCreate), System::kDanglingLink);
  EXPECT_FALSE(elsewhere.Exists("OUTSIDE.EXE"));
  system.DeleteFile("A.EXE");
  EXPECT_TRUE(dir.Exists("A.EXE"));

  elsewhere.Write("OUTSIDE.EXE", "");  // now it leads to an empty file
  const int handle = system.OpenFile("A.EXE", System::Access::kReadWriteCreate);
  EXPECT_EQ(system.FileSize(handle), 0);
  system.CloseFile(handle, false);
  // For a link, DeleteFile returns without failing, so the link and its target must both remain.
  system.DeleteFile("A.EXE");
  EXPECT_TRUE(dir.Exists("A.EXE"));
  EXPECT_TRUE(elsewhere.Exists("OUTSIDE.EXE"));

  elsewhere.Write("OUTSIDE.EXE", "MZ");  // and to a file with bytes: it is that file
  const int target = system.OpenFile("A.EXE", System::Access::kReadWrite);
  // Offset 1 replaces only the "Z": "MZ" becomes "MQ", which also shows that opening did not empty
  // the file.
  system.WriteAt(target, 1, "Q");
  system.CloseFile(target, true);
  EXPECT_EQ(elsewhere.Read("OUTSIDE.EXE"), "MQ");
}

TEST(PosixSystemTest, AMissingNameIsCreatedAsANewRegularFileOnlyByTheProbe) {
  TempDir dir;
  PosixSystem system(dir.fd());
  const int handle = system.OpenFile("NEW.EXE", System::Access::kReadWriteCreate);
  EXPECT_EQ(system.FileSize(handle), 0);
  system.CloseFile(handle, false);
  EXPECT_EQ(dir.Read("NEW.EXE"), "");
  system.DeleteFile("NEW.EXE");
  EXPECT_FALSE(dir.Exists("NEW.EXE"));
}

TEST(PosixSystemTest, HeldSignalsWaitUntilTheyAreReleased) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixSystem system;
    system.HoldSignals();
    ::raise(SIGINT);
    ::raise(SIGTERM);
    ::write(STDOUT_FILENO, "", 0);
    // Both signals are pending by now, and POSIX delivers at least one before the unblocking call
    // returns, so the exit below is not reached.
    system.ReleaseSignals();  // the program ends here, by the first signal
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Which of two pending signals comes first is not fixed, so either is accepted.
  EXPECT_TRUE(WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM);
}

TEST(OpenMissingStandardStreamsTest, PutsDevNullWhereAStandardStreamIsClosed) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(STDIN_FILENO);
    OpenMissingStandardStreams();
    struct stat in, null;
    // Equal st_rdev values mean the same device, whichever name opened it; descriptor 1 must have
    // stayed open.
    const bool ok = ::fstat(STDIN_FILENO, &in) == 0 && ::stat("/dev/null", &null) == 0 &&
                    in.st_rdev == null.st_rdev && ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PosixSystemTest, ReadOnlyFileIsAccessDenied) {
  TempDir dir;
  dir.Write("RO.PAT", "END");
  ASSERT_EQ(::fchmodat(dir.fd(), "RO.PAT", 0444, 0), 0);
  // The child's user needs search permission on the directory, or the refusal would not come from
  // the file's own mode.
  ASSERT_EQ(::fchmod(dir.fd(), 0755), 0);
  // Root may write to any file: the open is tried in a child that runs as an ordinary user.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Status 100 marks a failed change of user.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(100);
    PosixSystem system(dir.fd());
    ::_exit(OpenFailure(system, "RO.PAT"));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The child passes the failure number as its exit status, which carries only eight bits.
  EXPECT_EQ(WEXITSTATUS(status), kAccessDenied);
  EXPECT_EQ(dir.Read("RO.PAT"), "END");
}

TEST(PosixSystemTest, DeletingAMissingFileFails) {
  TempDir dir;
  PosixSystem system(dir.fd());
  EXPECT_EQ(EndingOf([&] { system.DeleteFile("NONE.EXE"); }).failure, kFileNotFound);
}

TEST(CommandTailTest, JoinsTheArgumentsWithSingleBlanks) {
  const char* none[] = {"mendex"};
  const char* two[] = {"mendex", "abc.pat", "x"};
  const char* spaced[] = {"mendex", "my fix.pat"};
  EXPECT_EQ(CommandTail(1, none), "");
  // The count includes the program's name, which is skipped: 3 gives two joined arguments.
  EXPECT_EQ(CommandTail(3, two), "abc.pat x");
  // A blank inside an argument is kept without quotes.
  EXPECT_EQ(CommandTail(2, spaced), "my fix.pat");
}

}  // namespace
}  // namespace mendex
