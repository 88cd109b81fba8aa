#include "io/browser_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "testing/page_files.h"

namespace mendex {
namespace {

using testing::Give;
using testing::ReadAll;
using Access = Files::Access;
using ChangeKind = BrowserSystem::ChangeKind;

constexpr Files::Scope kInside = Files::Scope::kInsideFolder;

TEST(BrowserSystemTest, KeepsWhatBothStreamsGetInTheOrderWritten) {
  PageFolder folder;
  BrowserSystem system(folder, "");
  system.WriteOutput("one ");
  system.WriteOutput("two\n");
  system.WriteError("cause\n");
  system.WriteOutput("");
  system.WriteOutput("three\n");
  EXPECT_EQ(system.transcript(), "one two\ncause\nthree\n");
  ASSERT_EQ(system.pieces().size(), 3u);
  EXPECT_FALSE(system.pieces()[0].is_error);
  EXPECT_EQ(system.pieces()[0].end, 8u);
  EXPECT_TRUE(system.pieces()[1].is_error);
  EXPECT_EQ(system.pieces()[1].end, 14u);
  EXPECT_EQ(system.pieces()[2].end, 20u);
  EXPECT_FALSE(system.InputIsTerminal());
  EXPECT_FALSE(system.OutputIsTerminal());
}

TEST(BrowserSystemTest, TellsWhereTheRunReadPastTheLinesTyped) {
  PageFolder folder;
  BrowserSystem system(folder, "Y\nno\n");
  std::string line;
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kEnded);
  EXPECT_EQ(line, "Y");
  system.WriteOutput("Again? ");
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kEnded);
  EXPECT_EQ(line, "no");
  EXPECT_FALSE(system.asked());
  system.WriteOutput("Once more? ");
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kNone);
  system.WriteOutput("\nended\n");  // what the run goes on to print counts for nothing
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kNone);
  EXPECT_TRUE(system.asked());
  EXPECT_EQ(system.transcript().substr(0, system.asked_at()), "Again? Once more? ");
}

// A run over the page's files: what it changed, created and deleted, and what it only opened
// or wrote back as it was, which is no change. A page's file written over in place is told by
// what was written over it, whatever its size: blocks apart, blocks that overlap or meet, and
// bytes past its end.
TEST(BrowserSystemTest, TellsWhatWasWrittenOverThePagesFiles) {
  PageFolder folder;
  const std::string page = "0123456789abcdefghij";
  Give(folder, "A.EXE", page);
  struct Case {
    std::vector<std::pair<std::int64_t, std::string>> writes;
    std::string left;  // the file the run left; empty where it is the page's
    std::size_t stretches;
  };
  for (const Case& c : std::vector<Case>{
           {{{2, "XY"}}, "01XY456789abcdefghij", 1},
           {{{2, "XY"}, {10, "Z"}}, "01XY456789Zbcdefghij", 2},
           {{{2, "XY"}, {3, "QR"}, {5, "S"}}, "01XQRS6789abcdefghij", 1},
           {{{18, "IJKL"}}, "0123456789abcdefghIJKL", 1},
           {{{22, "!"}}, std::string("0123456789abcdefghij\0\0!", 23), 1},
           {{{4, "45"}, {0, "0"}}, "", 2},  // the same bytes again: no change
       }) {
    BrowserSystem system(folder, "");
    const int handle = system.OpenFile("A.EXE", Access::kReadWrite, kInside).handle;
    for (const auto& [offset, bytes] : c.writes) system.WriteAt(handle, offset, bytes);
    system.CloseFile(handle, true);
    const std::vector<BrowserSystem::Change> changes = system.Changes();
    if (c.left.empty()) {
      EXPECT_TRUE(changes.empty());
      continue;
    }
    ASSERT_EQ(changes.size(), 1u) << c.left;
    EXPECT_TRUE(changes[0].over_page_file);
    EXPECT_TRUE(changes[0].contents.empty());
    EXPECT_EQ(changes[0].stretches.size(), c.stretches) << c.left;
    EXPECT_EQ(system.ContentsOf(changes[0]), c.left);
  }
  EXPECT_EQ(*folder.BytesOf("A.EXE"), page);
}

TEST(BrowserSystemTest, TellsWhatTheRunLeftWhereThePageFilesDiffer) {
  PageFolder folder;
  Give(folder, "CHANGED.EXE", "0123456789");
  Give(folder, "SAME.EXE", "same");
  Give(folder, "READ.EXE", "read");
  Give(folder, "GONE.EXE", "gone");
  Give(folder, "fixed/CHANGED.EXE", "sub-folder");
  folder.List("UNREAD.EXE", 100);

  BrowserSystem system(folder, "");
  int handle = system.OpenFile("./CHANGED.EXE", Access::kReadWrite, kInside).handle;
  system.WriteAt(handle, 2, "XY");
  system.CloseFile(handle, true);
  handle = system.OpenFile("SAME.EXE", Access::kReadWrite, kInside).handle;
  system.WriteAt(handle, 0, "same");
  system.CloseFile(handle, true);
  EXPECT_EQ(ReadAll(system, "READ.EXE"), "read");
  const Files::OpenedFile gone = system.OpenFile("GONE.EXE", Access::kRead, kInside);
  system.CloseFile(gone.handle, false);
  system.DeleteFile("GONE.EXE", gone.identity);
  handle = system.OpenFile("NEW.ORI.partial", Access::kCreateNew, kInside).handle;
  system.WriteAt(handle, 0, "copy");
  system.CloseFile(handle, true);
  system.RenameFile("NEW.ORI.partial", "NEW.ORI");

  const std::vector<BrowserSystem::Change> changes = system.Changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].name, "CHANGED.EXE");
  EXPECT_EQ(changes[0].kind, ChangeKind::kChanged);
  EXPECT_EQ(system.ContentsOf(changes[0]), "01XY456789");
  EXPECT_EQ(changes[1].name, "GONE.EXE");
  EXPECT_EQ(changes[1].kind, ChangeKind::kDeleted);
  EXPECT_EQ(changes[2].name, "NEW.ORI");
  EXPECT_EQ(changes[2].kind, ChangeKind::kCreated);
  EXPECT_EQ(changes[2].contents, "copy");
  // The page's own files are as they were, for the next run.
  EXPECT_EQ(*folder.BytesOf("CHANGED.EXE"), "0123456789");
  EXPECT_EQ(*folder.BytesOf("GONE.EXE"), "gone");
  EXPECT_TRUE(BrowserSystem(folder, "").Changes().empty());
}

// A name whose file the run replaced by another is compared, though the run never opened the
// new one for writing under that name.
TEST(BrowserSystemTest, ComparesAFileThatTookThePlaceOfThePagesFile) {
  PageFolder folder;
  Give(folder, "A.EXE", "old");
  BrowserSystem system(folder, "");
  const Files::OpenedFile a = system.OpenFile("A.EXE", Access::kRead, kInside);
  system.CloseFile(a.handle, false);
  system.DeleteFile("A.EXE", a.identity);
  const int handle = system.OpenFile("B.TMP", Access::kCreateNew, kInside).handle;
  system.WriteAt(handle, 0, "new");
  system.CloseFile(handle, true);
  system.RenameFile("B.TMP", "A.EXE");

  const std::vector<BrowserSystem::Change> changes = system.Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].name, "A.EXE");
  EXPECT_EQ(changes[0].kind, ChangeKind::kChanged);
  EXPECT_FALSE(changes[0].over_page_file);  // the run's own file, told whole
  EXPECT_EQ(changes[0].contents, "new");
}

}  // namespace
}  // namespace mendex
