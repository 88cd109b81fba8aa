// What every System promises about files, held against the one of the system built for.
#include "platform/native_system.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"
#include "testing/ending.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::EndingOf;
using testing::TempDir;

using Access = System::Access;
using Scope = System::Scope;

TEST(NativeSystemTest, AFileIsCreatedOnlyWhereTheNameIsFreeAndDeletedOnlyWhileItIsTheSame) {
  TempDir dir;
  NativeSystem system(dir.folder());
  const System::OpenedFile created =
      system.OpenFile("NEW.EXE", Access::kCreateNew, Scope::kInsideFolder);
  EXPECT_TRUE(created.created);
  EXPECT_EQ(system.FileSize(created.handle), 0);
  system.CloseFile(created.handle, false);
  EXPECT_EQ(dir.Read("NEW.EXE"), "");
  EXPECT_NE(EndingOf([&] {
              system.OpenFile("NEW.EXE", Access::kCreateNew, Scope::kInsideFolder);
            }).failure,
            0);

  // Another file takes the name meanwhile: it stays.
  dir.Write("OTHER.EXE", "theirs");
  dir.Remove("NEW.EXE");
  dir.Rename("OTHER.EXE", "NEW.EXE");
  system.DeleteFile("NEW.EXE", created.identity);
  EXPECT_EQ(dir.Read("NEW.EXE"), "theirs");

  // An existing file is opened, not created; deleted as the one it is.
  const System::OpenedFile existing =
      system.OpenFile("NEW.EXE", Access::kReadWriteProbe, Scope::kInsideFolder);
  EXPECT_FALSE(existing.created);
  system.CloseFile(existing.handle, false);
  system.DeleteFile("NEW.EXE", existing.identity);
  EXPECT_FALSE(dir.Exists("NEW.EXE"));
  system.DeleteFile("NEW.EXE", existing.identity);  // gone already: nothing happens
}

TEST(NativeSystemTest, AHardLinkIsOneFileUnderTwoNames) {
  TempDir dir;
  dir.Write("A.EXE", "MZ");
  ASSERT_TRUE(dir.HardLink("A.EXE", "B.EXE"));
  NativeSystem system(dir.folder());
  const System::OpenedFile a = system.OpenFile("A.EXE", Access::kRead, Scope::kInsideFolder);
  const System::OpenedFile b = system.OpenFile("B.EXE", Access::kRead, Scope::kInsideFolder);
  EXPECT_EQ(a.identity, b.identity);
  system.CloseFile(a.handle, false);
  system.CloseFile(b.handle, false);
}

}  // namespace
}  // namespace mendex
