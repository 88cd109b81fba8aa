// The copy made under a name of its own until it is whole, as on a system without unnamed files.
#include "session/backup_copy.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "platform/native_system.h"
#include "platform/system_wrapper.h"
#include "testing/ending.h"
#include "testing/fault_system.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::EndingOf;
using Op = testing::FaultSystem::Op;

// The native System of a folder, but without unnamed files.
class WithoutUnnamedFiles final : public SystemWrapper {
 public:
  using SystemWrapper::SystemWrapper;
  OpenedFile CreateUnnamedFile() override { return {}; }
};

class NamedCopyTest : public ::testing::Test {
 protected:
  NamedCopyTest() { dir_.Write("A.EXE", "the original"); }

  testing::Ending Copy() {
    const Files::OpenedFile a =
        faults_.OpenFile("A.EXE", Files::Access::kRead, Files::Scope::kInsideFolder);
    const testing::Ending ending = EndingOf([&] {
      MakeBackupCopy(faults_, {a.handle, "A.EXE", a.identity}, FileIdentity{});
    });
    faults_.CloseFile(a.handle, false);
    return ending;
  }

  testing::TempDir dir_;
  NativeSystem native_{dir_.folder()};
  WithoutUnnamedFiles without_{native_};
  testing::FaultSystem faults_{without_};
};

TEST_F(NamedCopyTest, AnUnfinishedCopyIsReplacedAndTheCopyTakesItsNameWhole) {
  dir_.Write("A.EXE.orig.partial", "half");
  EXPECT_TRUE(Copy().returned);
  EXPECT_EQ(dir_.Read("A.EXE.orig"), "the original");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"A.EXE", "A.EXE.orig"}));
  // Made and flushed under the unfinished name, then renamed.
  EXPECT_EQ(faults_.Count("delete A.EXE.orig.partial"), 1);
  EXPECT_EQ(faults_.Count("rename A.EXE.orig.partial A.EXE.orig"), 1);
}

TEST_F(NamedCopyTest, TheUnfinishedCopyIsItsMakersAloneWhateverTheUmask) {
#ifdef _WIN32
  GTEST_SKIP() << "no modes here";
#else
  // Under umask 000 a file made in the ordinary way is open to every user: the copy is not,
  // from its first byte to its rename, and gets the original's rights only once it is whole.
  ASSERT_EQ(::chmod((dir_.path() + "/A.EXE").c_str(), 0640), 0);
  const mode_t umask_before = ::umask(0);
  std::vector<unsigned> modes;
  faults_.before_write = [&](const std::string& path, std::int64_t, std::string_view) {
    struct stat partial {};
    if (path == "A.EXE.orig.partial" && ::stat((dir_.path() + "/" + path).c_str(), &partial) == 0) {
      modes.push_back(partial.st_mode & 07777);
    }
  };
  const bool returned = Copy().returned;
  ::umask(umask_before);
  EXPECT_TRUE(returned);
  EXPECT_EQ(modes, std::vector<unsigned>{0600});
  struct stat copy {};
  ASSERT_EQ(::stat((dir_.path() + "/A.EXE.orig").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_mode & 07777, 0640u);
#endif
}

TEST_F(NamedCopyTest, AFileWhoseNameWithTheUnfinishedEndingWouldNotFitIsCopiedAllTheSame) {
  // 249 bytes: NAME.orig fits in the 255 a name may have, NAME.orig.partial does not.
  const std::string name = std::string(245, 'L') + ".EXE";
  dir_.Write(name, "the original");
  const Files::OpenedFile file =
      faults_.OpenFile(name, Files::Access::kRead, Files::Scope::kInsideFolder);
  const testing::Ending ending = EndingOf([&] {
    MakeBackupCopy(faults_, {file.handle, name, file.identity}, FileIdentity{});
  });
  faults_.CloseFile(file.handle, false);
  EXPECT_TRUE(ending.returned);
  EXPECT_EQ(dir_.Read(name + ".orig"), "the original");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"A.EXE", name, name + ".orig"}));
}

TEST_F(NamedCopyTest, AFailedCopyLeavesNoUnfinishedOne) {
  faults_.FailAt(Op::kWrite, "A.EXE.orig.partial", ENOSPC);
  EXPECT_EQ(Copy().failure, kDiskFull);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"A.EXE"});
}

TEST_F(NamedCopyTest, AFileSwappedInBeforeTheRenameIsNotTakenForTheCopy) {
#ifdef _WIN32
  GTEST_SKIP() << "a file being made is shared with no other program here: none can swap it";
#endif
  // Another program puts a file of its own under the unfinished name, just before the rename.
  faults_.before_operation = [&](Op op, const std::string& path) {
    if (op == Op::kRename && path == "A.EXE.orig.partial") {
      dir_.Remove("A.EXE.orig.partial");
      dir_.Write("A.EXE.orig.partial", "theirs");
    }
  };
  const Files::OpenedFile a =
      faults_.OpenFile("A.EXE", Files::Access::kRead, Files::Scope::kInsideFolder);
  try {
    MakeBackupCopy(faults_, {a.handle, "A.EXE", a.identity}, FileIdentity{});
    ADD_FAILURE() << "the swapped file was taken for the copy";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.number, kAccessDenied);
    EXPECT_EQ(failure.reason, "another file took the copy's place while it was being made");
  }
  faults_.CloseFile(a.handle, false);
}

}  // namespace
}  // namespace mendex
