// What every System promises about files, held against the one of the system built for.
#include "platform/native_system.h"

#ifdef _WIN32
#include <windows.h>
// Macros of windows.h, which would rename System's members.
#undef DeleteFile
#undef ReplaceFile
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/failure.h"
#include "testing/ending.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::EndingOf;
using testing::TempDir;

using Access = Files::Access;
using Scope = Files::Scope;

TEST(NativeSystemTest, AFileIsCreatedOnlyWhereTheNameIsFreeAndDeletedOnlyWhileItIsTheSame) {
  TempDir dir;
  NativeSystem system(dir.folder());
  const Files::OpenedFile created =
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
  const Files::OpenedFile existing =
      system.OpenFile("NEW.EXE", Access::kReadWriteProbe, Scope::kInsideFolder);
  EXPECT_FALSE(existing.created);
  system.CloseFile(existing.handle, false);
  system.DeleteFile("NEW.EXE", existing.identity);
  EXPECT_FALSE(dir.Exists("NEW.EXE"));
  system.DeleteFile("NEW.EXE", existing.identity);  // gone already: nothing happens
}

// A file's access and modification times, in the system's own units (nanoseconds since 1970
// on POSIX, 100 ns since 1601 on Windows).
struct FileTimes {
  std::int64_t accessed = 0;
  std::int64_t modified = 0;
  bool operator==(const FileTimes& other) const {
    return accessed == other.accessed && modified == other.modified;
  }
};

#ifdef _WIN32
std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}
FILETIME FileTimeOf(std::int64_t ticks) {
  return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}
FileTimes TimesOf(const std::string& path, const FileTimes* set = nullptr) {
  HANDLE file = CreateFileW(
      std::filesystem::path(path).wstring().c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  if (set) {
    const FILETIME accessed = FileTimeOf(set->accessed), modified = FileTimeOf(set->modified);
    EXPECT_TRUE(SetFileTime(file, nullptr, &accessed, &modified));
  }
  FILETIME created{}, accessed{}, modified{};
  EXPECT_TRUE(GetFileTime(file, &created, &accessed, &modified));
  CloseHandle(file);
  return {Ticks(accessed), Ticks(modified)};
}
// A time of 2001, with a fraction of a second.
constexpr std::int64_t kLongAgo = 126'280'659'061'234'567;
// Whole seconds, an hour from now.
std::int64_t AnHourFromNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  constexpr std::int64_t kSecond = 10'000'000;
  return (Ticks(now) / kSecond + 3600) * kSecond;
}
#else
std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}
timespec TimespecOf(std::int64_t nanoseconds) {
  return {static_cast<time_t>(nanoseconds / 1'000'000'000), nanoseconds % 1'000'000'000};
}
FileTimes TimesOf(const std::string& path, const FileTimes* set = nullptr) {
  if (set) {
    const timespec times[2] = {TimespecOf(set->accessed), TimespecOf(set->modified)};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return {Nanoseconds(status.st_atim), Nanoseconds(status.st_mtim)};
}
// A time of 2001, with a fraction of a second.
constexpr std::int64_t kLongAgo = 983'592'306'123'456'789;
// Whole seconds, an hour from now.
std::int64_t AnHourFromNow() {
  return (static_cast<std::int64_t>(std::time(nullptr)) + 3600) * 1'000'000'000;
}
#endif

TEST(NativeSystemTest, TheAttributesGiveACopyTheOriginalsAccessAndModificationTimes) {
  TempDir dir;
  dir.Write("A.EXE", "MZ original");
  // Modified long ago, accessed later than its other times: such an access time stays as it is
  // when the file is opened or read where the system keeps access times coarsely (relatime,
  // Linux's default; NTFS), as Wine's opening of a file reads its first bytes.
  const FileTimes times = {AnHourFromNow(), kLongAgo};
  EXPECT_TRUE(TimesOf(dir.path() + "/A.EXE", &times) == times);
  NativeSystem system(dir.folder());
  const Files::OpenedFile original = system.OpenFile("A.EXE", Access::kRead, Scope::kInsideFolder);
  const Files::OpenedFile copy =
      system.OpenFile("A.EXE.orig", Access::kCreateNew, Scope::kInsideFolder);
  // As a backup is made: its bytes written, then the attributes, then the bytes on the disk, and
  // it closes; none of that is a change of the times it was given.
  system.WriteAt(copy.handle, 0, "MZ original");
  system.CopyAttributes(original.handle, copy.handle);
  system.SyncFile(copy.handle);
  system.CloseFile(copy.handle, true);
  system.CloseFile(original.handle, false);
  const FileTimes copied = TimesOf(dir.path() + "/A.EXE.orig");
  EXPECT_EQ(copied.accessed, times.accessed);
  EXPECT_EQ(copied.modified, times.modified);
}

TEST(NativeSystemTest, AHardLinkIsOneFileUnderTwoNames) {
  TempDir dir;
  dir.Write("A.EXE", "MZ");
  ASSERT_TRUE(dir.HardLink("A.EXE", "B.EXE"));
  NativeSystem system(dir.folder());
  const Files::OpenedFile a = system.OpenFile("A.EXE", Access::kRead, Scope::kInsideFolder);
  const Files::OpenedFile b = system.OpenFile("B.EXE", Access::kRead, Scope::kInsideFolder);
  EXPECT_EQ(a.identity, b.identity);
  system.CloseFile(a.handle, false);
  system.CloseFile(b.handle, false);
}

}  // namespace
}  // namespace mendex
