#include "platform/win32_system.h"

// clang-format off
#include <windows.h>
// clang-format on
#undef DeleteFile

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "testing/busy_file.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::TempDir;

using Access = System::Access;
using Scope = System::Scope;

// How an open that must fail failed: its number and its words; number 0 when it opened.
PlatformFailure OpenEnding(Win32System& system, const std::string& path,
                           Access access = Access::kReadWrite, Scope scope = Scope::kInsideFolder) {
  try {
    system.CloseFile(system.OpenFile(path, access, scope).handle, false);
  } catch (const PlatformFailure& failure) {
    return failure;
  }
  return {0, {}, {}};
}

TEST(Win32SystemTest, OpenFailuresCarryTheirNumbers) {
  TempDir dir;
  dir.MakeFolder("DIR");
  Win32System system(dir.path());
  EXPECT_EQ(OpenEnding(system, "NOSUCH\\FIX.PAT").number, kPathNotFound);
  EXPECT_EQ(OpenEnding(system, "DIR").number, kAccessDenied);
  EXPECT_EQ(OpenEnding(system, std::string("A\0B", 3), Access::kReadWriteProbe).number,
            kAccessDenied);
  EXPECT_EQ(OpenEnding(system, "GONE.PAT", Access::kRead).number, kFileNotFound);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"DIR"});
}

TEST(Win32SystemTest, TheDevicesOfEveryFolderAreNeverOpened) {
  TempDir dir;
  Win32System system(dir.path());
  for (const std::string name : {"NUL", "nul", "CON", "con.exe", "Aux.pat", "PRN", "COM1",
                                 "com9.exe", "LPT1", "NUL .EXE", "C:\\DIR\\NUL"}) {
    const PlatformFailure ending = OpenEnding(system, name, Access::kReadWriteProbe);
    EXPECT_EQ(ending.number, kAccessDenied) << name;
    EXPECT_EQ(ending.reason, "the name is a device, not a regular file") << name;
  }
  // Names that only begin like one are files like any other: probed, and made.
  for (const std::string name : {"COM0.EXE", "COM10.EXE", "CONSOLE.EXE", "NULL.EXE", "LPT.EXE"}) {
    EXPECT_EQ(system.OpenFile(name, Access::kReadWriteProbe, Scope::kInsideFolder).handle,
              System::kNoFile)
        << name;
    const System::OpenedFile file = system.OpenFile(name, Access::kCreateNew, Scope::kInsideFolder);
    EXPECT_TRUE(file.created) << name;
    system.CloseFile(file.handle, false);
  }
  EXPECT_EQ(dir.Names().size(), 5u);
}

TEST(Win32SystemTest, AFileInUseIsRefusedForWritingAndStillRead) {
  TempDir dir;
  dir.Write("A.EXE", "MZ");
  const testing::BusyFile busy(dir.path() + "\\A.EXE");
  ASSERT_TRUE(busy.busy());
  Win32System system(dir.path());
  const PlatformFailure ending = OpenEnding(system, "A.EXE", Access::kReadWrite);
  EXPECT_EQ(ending.number, kAccessDenied);
  EXPECT_NE(ending.reason.find(testing::BusyFile::kReason), std::string::npos) << ending.reason;
  const System::OpenedFile read = system.OpenFile("A.EXE", Access::kRead, Scope::kInsideFolder);
  char bytes[2];
  EXPECT_EQ(system.ReadAt(read.handle, 0, bytes, 2), 2u);
  system.CloseFile(read.handle, false);
  EXPECT_EQ(dir.Read("A.EXE"), "MZ");
}

TEST(Win32SystemTest, WritesLandAtTheirOffsetsAndTheLengthIsTheFiles) {
  TempDir dir;
  dir.Write("A.EXE", "0123456789");
  Win32System system(dir.path());
  const System::OpenedFile file =
      system.OpenFile("A.EXE", Access::kReadWrite, Scope::kInsideFolder);
  system.WriteAt(file.handle, 3, "xyz");
  EXPECT_EQ(system.FileSize(file.handle), 10);
  char tail[8];
  EXPECT_EQ(system.ReadAt(file.handle, 8, tail, sizeof tail), 2u);  // short at the end
  system.CloseFile(file.handle, true);
  EXPECT_EQ(dir.Read("A.EXE"), "012xyz6789");
}

TEST(Win32SystemTest, ListsTheFolderInCodePage437AndLeavesOutWhatItCannotHold) {
  TempDir dir;
  dir.Write("\x84x.exe", "");  // a small a-umlaut
  // A name with a character code page 437 lacks, made through the wide API.
  const std::wstring greek = std::filesystem::path(dir.path()).wstring() + L"\\\u03bb.exe";
  const HANDLE made = CreateFileW(greek.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  Win32System system(dir.path());
  EXPECT_EQ(system.ListDirectory("."), std::vector<std::string>{"\x84x.exe"});
}

}  // namespace
}  // namespace mendex
