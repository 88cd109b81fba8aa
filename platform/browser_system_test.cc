#include "platform/browser_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "testing/ending.h"
#include "testing/page_files.h"

namespace mendex {
namespace {

using testing::EndingOf;
using testing::Give;
using testing::ReadAll;
using Access = Files::Access;

constexpr Files::Scope kInside = Files::Scope::kInsideFolder;

TEST(PageFolderTest, OpensAFileOnlyOnceThePageHasReadIt) {
  PageFolder folder;
  folder.List("A.EXE", 4);
  folder.List("B.EXE", 2);
  const auto open = [&](const std::string& path) {
    return EndingOf([&] { folder.OpenFile(path, Access::kReadWrite, kInside); }).failure;
  };

  // Asked for before its bytes are there: the drive is not ready, and the page is told which
  // file to read, once however often it is asked for.
  EXPECT_EQ(open("A.EXE"), kDriveNotReady);
  EXPECT_EQ(open("./A.EXE"), kDriveNotReady);
  EXPECT_EQ(folder.unread_asked_for(), std::vector<std::string>{"A.EXE"});
  std::memcpy(folder.Load("A.EXE"), "MZab", 4);
  EXPECT_EQ(ReadAll(folder, "A.EXE"), "MZab");
  EXPECT_EQ(open("A.EXE"), 0);

  folder.MarkUnreadable("B.EXE");  // the browser failed to read it
  EXPECT_EQ(open("B.EXE"), kMediaError);
  EXPECT_EQ(open("C.EXE"), kFileNotFound);
  EXPECT_EQ(folder.Load("C.EXE"), nullptr);
  folder.BeginRun();
  EXPECT_TRUE(folder.unread_asked_for().empty());
}

// Where each reading in order of a watched file had come, and the size watched: the progress
// of a run.
std::vector<std::pair<std::int64_t, std::int64_t>> reads_told;
void TellRead(std::int64_t read_to, std::int64_t size) { reads_told.emplace_back(read_to, size); }
using Told = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST(PageFolderTest, TellsHowFarTheWatchedFileIsReadInOrder) {
  PageFolder folder;
  Give(folder, "FIX.PAT", "0123456789");
  Give(folder, "A.EXE", "MZ");
  folder.WatchReads({"./FIX.PAT"}, TellRead);
  reads_told.clear();
  char buffer[10];
  const int patch = folder.OpenFile("FIX.PAT", Access::kRead, kInside).handle;
  const int exe = folder.OpenFile("A.EXE", Access::kRead, kInside).handle;
  folder.ReadAt(patch, 0, buffer, 10);  // a read alone, as of the digest, is not told
  folder.ReadInOrderTo(patch, 4);
  folder.ReadInOrderTo(exe, 2);     // another file's is not
  folder.ReadInOrderTo(patch, 12);  // past the end: as far as the end
  EXPECT_EQ(reads_told, (Told{{4, 10}, {10, 10}}));
  folder.WatchReads({""}, TellRead);
  folder.ReadInOrderTo(patch, 4);
  EXPECT_EQ(reads_told.size(), 2U);
}

// A check of several patch files reads them in turn: a reading of one is told past the whole
// of those watched before it, out of all their sizes; one not read yet counts, one not listed
// does not, and one listed twice counts once.
TEST(PageFolderTest, TellsHowFarARunHasComeThroughSeveralWatchedFiles) {
  PageFolder folder;
  Give(folder, "A.PAT", "0123456789");
  Give(folder, "B.PAT", "abcd");
  Give(folder, "C.EXE", "MZ");
  folder.List("LATER.PAT", 6);
  folder.WatchReads(
      std::vector<std::string>{"A.PAT", "./B.PAT", "GONE.PAT", "", "LATER.PAT", "B.PAT"}, TellRead);
  reads_told.clear();
  const int a = folder.OpenFile("A.PAT", Access::kRead, kInside).handle;
  const int b = folder.OpenFile("B.PAT", Access::kRead, kInside).handle;
  const int exe = folder.OpenFile("C.EXE", Access::kRead, kInside).handle;
  folder.ReadInOrderTo(a, 4);
  folder.ReadInOrderTo(exe, 2);  // not watched
  folder.ReadInOrderTo(a, 10);
  folder.ReadInOrderTo(b, 3);
  folder.ReadInOrderTo(b, 4);
  EXPECT_EQ(reads_told, (Told{{4, 20}, {10, 20}, {13, 20}, {14, 20}}));
  folder.WatchReads(std::vector<std::string>{"B.PAT"}, TellRead);  // in place of the others
  folder.ReadInOrderTo(a, 4);
  folder.ReadInOrderTo(b, 4);
  EXPECT_EQ(reads_told.back(), (std::pair<std::int64_t, std::int64_t>{4, 4}));
  EXPECT_EQ(reads_told.size(), 5U);
  folder.WatchReads(std::vector<std::string>{}, TellRead);
  folder.ReadInOrderTo(b, 4);
  EXPECT_EQ(reads_told.size(), 5U);
}

TEST(PageFolderTest, IsNeverWrittenAndListsItsSubFolders) {
  PageFolder folder;
  Give(folder, "A.EXE", "0123");
  Give(folder, "fixed/A.EXE", "0XY3");
  Give(folder, "fixed/B.EXE", "b");

  const int handle = folder.OpenFile("A.EXE", Access::kReadWrite, kInside).handle;
  EXPECT_EQ(EndingOf([&] { folder.WriteAt(handle, 0, "x"); }).failure, kWriteProtected);
  folder.CloseFile(handle, false);
  EXPECT_EQ(EndingOf([&] { folder.RenameFile("A.EXE", "C.EXE"); }).failure, kWriteProtected);
  EXPECT_EQ(EndingOf([&] { folder.DeleteFile("A.EXE", {}); }).failure, kWriteProtected);
  EXPECT_EQ(*folder.BytesOf("A.EXE"), "0123");

  EXPECT_EQ(folder.ListDirectory("."), (std::vector<std::string>{"A.EXE", "fixed"}));
  EXPECT_EQ(folder.ListDirectory("fixed/"), (std::vector<std::string>{"A.EXE", "B.EXE"}));
  EXPECT_TRUE(folder.ListDirectory("other").empty());
  EXPECT_EQ(ReadAll(folder, "fixed/A.EXE"), "0XY3");
}

}  // namespace
}  // namespace mendex
