#include "platform/posix_system.h"

#include <gtest/gtest.h>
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
  EXPECT_EQ(OpenFailure(system, "NOSUCH/FIX.PAT"), kPathNotFound);
  EXPECT_EQ(OpenFailure(system, "DIR"), kAccessDenied);
  EXPECT_EQ(OpenFailure(system, std::string("A\0B", 3)), kAccessDenied);
  EXPECT_FALSE(dir.Exists("A"));
  // Only regular files: a device opens, but is refused before anything can delete it.
  EXPECT_EQ(OpenFailure(system, "/dev/null"), kAccessDenied);
  ASSERT_EQ(::symlinkat("/dev/null", dir.fd(), "NULL.EXE"), 0);
  EXPECT_EQ(OpenFailure(system, "NULL.EXE"), kAccessDenied);
  EXPECT_EQ(EndingOf([&] { system.OpenFile("GONE.PAT", System::Access::kReadOnly); }).failure,
            kFileNotFound);
  EXPECT_FALSE(dir.Exists("GONE.PAT"));
}

TEST(PosixSystemTest, ReadOnlyFileIsAccessDenied) {
  TempDir dir;
  dir.Write("RO.PAT", "END");
  ASSERT_EQ(::fchmodat(dir.fd(), "RO.PAT", 0444, 0), 0);
  ASSERT_EQ(::fchmod(dir.fd(), 0755), 0);
  // Root may write to any file: the open is tried in a child that runs as an ordinary user.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(100);
    PosixSystem system(dir.fd());
    ::_exit(OpenFailure(system, "RO.PAT"));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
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
  EXPECT_EQ(CommandTail(3, two), "abc.pat x");
  EXPECT_EQ(CommandTail(2, spaced), "my fix.pat");
}

}  // namespace
}  // namespace mendex
