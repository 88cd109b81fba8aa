/*
 * Runs MemorySystem mostly over real files in a temporary folder, checking both what a caller
 * reads back and what the disk holds afterwards. A typical test writes files, opens them through
 * memory, changes them by handle, then compares Contents with the expected bytes and the folder
 * with the original ones. One test puts a FaultSystem between memory and disk to count views and
 * reads, and the last has no disk at all. Each test builds its own folder and systems, so they can
 * run in any order.
 */
#include "io/memory_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/native_system.h"
#include "testing/ending.h"
#include "testing/fault_system.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::EndingOf;
using testing::TempDir;

constexpr Files::Scope kInside = Files::Scope::kInsideFolder;

TEST(MemorySystemTest, ReadsThroughToTheDiskAndHoldsEveryChangeInMemory) {
  TempDir dir;
  dir.Write("A.EXE", "0123456789");
  dir.Write("B.EXE", "abc");
  const auto before = std::filesystem::last_write_time(dir.path() + "/A.EXE");
  // The order of declaration matters: `memory` is destroyed first and closes its files through
  // `disk`, which must still exist then.
  NativeSystem disk(dir.folder());
  MemorySystem memory(&disk);

  const int a = memory.OpenFile("A.EXE", Files::Access::kReadWrite, kInside).handle;
  memory.WriteAt(a, 2, "XY");
  char bytes[16] = {};
  // Of 10 bytes, 9 are left from offset 1, though 15 are asked for.
  EXPECT_EQ(memory.ReadAt(a, 1, bytes, 15), 9u);  // through the disk, with the writes over it
  EXPECT_EQ(std::string(bytes, 9), "1XY456789");
  memory.CloseFile(a, true);
  // Opened only to learn its identity, without which DeleteFile would leave the name alone.
  const Files::OpenedFile b = memory.OpenFile("B.EXE", Files::Access::kRead, kInside);
  memory.CloseFile(b.handle, false);
  memory.DeleteFile("B.EXE", b.identity);
  const Files::OpenedFile opened = memory.OpenFile("NEW.EXE", Files::Access::kCreateNew, kInside);
  EXPECT_TRUE(opened.created);
  const int created = opened.handle;
  memory.WriteAt(created, 0, "new");
  memory.CloseFile(created, true);

  // The handle is closed by now: the changes belong to the held file, not to the handle.
  EXPECT_EQ(memory.Contents("A.EXE"), "01XY456789");
  EXPECT_FALSE(memory.Contents("B.EXE").has_value());
  // The disk would list A.EXE and B.EXE; the deleted name is taken out and the made one added.
  EXPECT_EQ(memory.ListDirectory("."), (std::vector<std::string>{"A.EXE", "NEW.EXE"}));
  EXPECT_EQ(EndingOf([&] { memory.OpenFile("B.EXE", Files::Access::kRead, kInside); }).failure,
            kFileNotFound);
  // The disk is as it was, to the time of its last change.
  EXPECT_EQ(dir.Read("A.EXE"), "0123456789");
  EXPECT_EQ(dir.Read("B.EXE"), "abc");
  EXPECT_FALSE(dir.Exists("NEW.EXE"));
  EXPECT_TRUE(std::filesystem::last_write_time(dir.path() + "/A.EXE") == before);
}

TEST(MemorySystemTest, ReadsADiskFilesBytesFromTheDisksViewWithTheWritesOverThem) {
  TempDir dir;
  // A view shows only bytes it proves the file still holds: those before its last page.
  const std::string file = "0123456789" + std::string(3 * 4096, '.');
  dir.Write("A.EXE", file);
  NativeSystem native(dir.folder());
  testing::FaultSystem disk(native);
  MemorySystem memory(&disk);
  EXPECT_EQ(memory.Views(), nullptr);  // no views on the disk, none here
#ifdef _WIN32
  GTEST_SKIP() << "Windows's files have no views";
#else
  const auto end = static_cast<std::int64_t>(file.size());
  native.ViewFromTheFirstRead();
  disk.views = true;
  // This must come before the first write, so that the bytes under it are kept and ChangesToDisk
  // can give them.
  memory.KeepReplacedBytes();
  // The open fixes the disk length at 12298 bytes, before the file grows.
  const int a = memory.OpenFile("A.EXE", Files::Access::kReadWrite, kInside).handle;
  dir.Write("A.EXE", file + std::string(3 * 4096, 'g'));  // grown by another program
  memory.WriteAt(a, 2, "XY");  // the bytes it replaces are read from the view too
  char bytes[8] = {};
  ASSERT_NE(memory.Views(), nullptr);
  // The view gives "1234", and "XY" is laid over the middle two.
  EXPECT_TRUE(memory.Views()->ReadFromView(a, 1, bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "1XY4");
  // Bytes the disk's file did not hold when it was read through are no view's, though the
  // file has grown since: the caller reads them, as zeros under what was written.
  memory.WriteAt(a, end + 5, "Z");
  // The 7 bytes from end - 1 run 6 past the length taken at the open, so the whole range is
  // refused.
  EXPECT_FALSE(memory.Views()->ReadFromView(a, end - 1, bytes, 7));
  EXPECT_EQ(memory.ReadAt(a, end - 1, bytes, 7), 7u);
  EXPECT_EQ(std::string(bytes, 7), std::string(".\0\0\0\0\0Z", 7));
  const int made = memory.OpenFile("NEW.EXE", Files::Access::kCreateNew, kInside).handle;
  memory.WriteAt(made, 0, "new");
  // A file made in memory has no disk handle, hence no view, though its bytes are held.
  EXPECT_FALSE(memory.Views()->ReadFromView(made, 0, bytes, 3));
  // The replaced bytes, the read, and the disk's part of the read that was not the view's.
  EXPECT_EQ(disk.Count("view A.EXE"), 3);
  EXPECT_EQ(disk.Count("read A.EXE"), 0);
  EXPECT_EQ(memory.ChangesToDisk()[0].replaced, std::string("23\0", 3));  // none under Z
#endif
}

TEST(MemorySystemTest, RefusesWhatTheDiskRefusesForWriting) {
  TempDir dir;
  dir.MakeFolder("DIR.EXE");
  NativeSystem disk(dir.folder());
  MemorySystem memory(&disk);
  // Find turns only kFileNotFound into a missing file, so the disk's refusal of a folder comes
  // through unchanged.
  EXPECT_EQ(
      EndingOf([&] { memory.OpenFile("DIR.EXE", Files::Access::kReadWrite, kInside); }).failure,
      kAccessDenied);
  // A probe may find the file missing without failing, but not the folder it would be in.
  EXPECT_EQ(EndingOf([&] {
              memory.OpenFile("NOSUCH/A.EXE", Files::Access::kReadWriteProbe, kInside);
            }).failure,
            kPathNotFound);
}

TEST(MemorySystemTest, WritesOverTheDiskAreExtentsThatMergeWhereTheyMeet) {
  TempDir dir;
  const std::string original = testing::SampleBytes(100000);
  dir.Write("A.EXE", original);
  NativeSystem disk(dir.folder());
  MemorySystem memory(&disk);
  const int a = memory.OpenFile("A.EXE", Files::Access::kReadWrite, kInside).handle;
  std::string expected = original;
  // Apart, touching, overlapping, inside another, and over several at once.
  const struct {
    // The write at 14 touches the one that ends at 13, the one at 28 covers 30 and 31, and the 40
    // bytes from 5 run over all of these. The one at 99990 ends exactly at the file's end, so the
    // length stays 100000.
    std::int64_t offset;
    std::string bytes;
  } writes[] = {
      {10, "aaaa"},
      {30, "bb"},
      {14, "cc"},
      {28, "dddd"},
      {11, "e"},
      {5, std::string(40, 'f')},
      {99990, "gggggggggg"},
      {50000, std::string(3000, 'h')},
  };
  for (const auto& w : writes) {
    memory.WriteAt(a, w.offset, w.bytes);
    expected.replace(static_cast<std::size_t>(w.offset), w.bytes.size(), w.bytes);
    // Checked after each write, so that a wrong merge is caught at the step that made it.
    ASSERT_EQ(memory.Contents("A.EXE"), expected) << "after the write at " << w.offset;
  }
  char bytes[20];
  // This read crosses the end of a stretch: offsets 40 to 44 are 'f', and 45 to 49 come from the
  // disk.
  EXPECT_EQ(memory.ReadAt(a, 40, bytes, 10), 10u);
  EXPECT_EQ(std::string(bytes, 10), expected.substr(40, 10));
  EXPECT_EQ(memory.ReadAt(a, 99995, bytes, 20), 5u);
  memory.CloseFile(a, false);
  EXPECT_EQ(dir.Read("A.EXE"), original);
}

TEST(MemorySystemTest, TwoNamesOfOneDiskFileAreOneFile) {
  TempDir dir;
  dir.Write("A.EXE", "0123456789");
  if (!dir.Link("A.EXE", "B.EXE")) GTEST_SKIP() << "no symbolic link can be made here";
  NativeSystem disk(dir.folder());
  MemorySystem memory(&disk);
  const Files::OpenedFile a = memory.OpenFile("A.EXE", Files::Access::kReadWrite, kInside);
  const Files::OpenedFile b = memory.OpenFile("B.EXE", Files::Access::kReadWrite, kInside);
  EXPECT_EQ(a.identity, b.identity);
  memory.WriteAt(a.handle, 2, "X");
  memory.WriteAt(b.handle, 3, "Y");
  memory.CloseFile(a.handle, false);
  memory.CloseFile(b.handle, false);
  // Held as two files, these would read "01X3456789" and "012Y456789".
  EXPECT_EQ(memory.Contents("A.EXE"), "01XY456789");
  EXPECT_EQ(memory.Contents("B.EXE"), "01XY456789");
  EXPECT_EQ(dir.Read("A.EXE"), "0123456789");
}

TEST(MemorySystemTest, WithoutADiskOnlyItsOwnFilesExist) {
  MemorySystem memory(nullptr, "y\n");
  memory.PutFile("A.EXE", "abc");
  EXPECT_EQ(memory.Contents("A.EXE"), "abc");
  // With no disk to ask, the name is simply missing, and kReadWrite does not create it.
  EXPECT_EQ(EndingOf([&] { memory.OpenFile("B.EXE", Files::Access::kReadWrite, kInside); }).failure,
            kFileNotFound);
  std::string line;
  EXPECT_EQ(memory.ReadInputLine(&line), Streams::InputLine::kEnded);
  EXPECT_EQ(line, "y");
  // The single typed line is used up, so nothing is left to read.
  EXPECT_EQ(memory.ReadInputLine(&line), Streams::InputLine::kNone);
}

}  // namespace
}  // namespace mendex
