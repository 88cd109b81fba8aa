// The programs as a web page runs them: over a BrowserSystem, run again from the start for
// each answer typed and each file read, they print and write what the real programs print and
// write on the disk.
#include "io/browser_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/mendex.h"
#include "driver/mendex_make.h"
#include "testing/mendex_process.h"
#include "testing/page_files.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::Give;
using ChangeKind = BrowserSystem::ChangeKind;

std::string ReadExampleFile(const std::string& name) {
  std::ifstream in(std::string(MENDEX_SOURCE_DIR) + "/example/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a run printed, standard output and standard error apart.
struct Streams {
  std::string output;
  std::string errors;
  friend bool operator==(const Streams& a, const Streams& b) {
    return a.output == b.output && a.errors == b.errors;
  }
};
Streams StreamsOf(const BrowserSystem& system) {
  Streams streams;
  std::size_t start = 0;
  for (const BrowserSystem::Piece& piece : system.pieces()) {
    (piece.is_error ? streams.errors : streams.output) +=
        system.transcript().substr(start, piece.end - start);
    start = piece.end;
  }
  return streams;
}

// The example, run by the real mendex in a folder of its own: what it printed, and KLINK.EXE
// afterwards.
struct NativeRun {
  Streams streams;
  std::string patched;
};
NativeRun RunNatively(const std::vector<std::string>& arguments, const std::string& exe) {
  testing::TempDir dir;
  dir.Write("KLINK.EXE", exe);
  dir.Write("LINKFIX.PAT", ReadExampleFile("LINKFIX.PAT"));
  const testing::ProcessResult result = testing::RunMendexProcess(dir.path(), arguments, "Y\n");
  return {{result.output, result.errors}, dir.Read("KLINK.EXE")};
}

class BrowserRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Give(folder_, "LINKFIX.PAT", ReadExampleFile("LINKFIX.PAT"));
    Give(folder_, "KLINK.EXE", exe_);
  }

  const std::string exe_ = ReadExampleFile("KLINK.EXE");
  PageFolder folder_;
};

TEST_F(BrowserRunTest, AnswerByAnswerTheRunIsTheRealProgramsToTheByte) {
  BrowserSystem unanswered(folder_, "");
  RunMendexCommand(unanswered, {"LINKFIX.PAT"});
  ASSERT_TRUE(unanswered.asked());
  const std::string asked = unanswered.transcript().substr(0, unanswered.asked_at());
  EXPECT_EQ(asked.substr(asked.size() - 7), "(Y/N)? ");

  BrowserSystem answered(folder_, "Y\n");
  EXPECT_EQ(RunMendexCommand(answered, {"LINKFIX.PAT"}), 0);
  EXPECT_FALSE(answered.asked());
  // The run given the answer did what the one without it did, up to the question.
  EXPECT_EQ(answered.transcript().substr(0, asked.size()), asked);

  const NativeRun native = RunNatively({"LINKFIX.PAT"}, exe_);
  EXPECT_TRUE(StreamsOf(answered) == native.streams);
  EXPECT_EQ(answered.transcript(), native.streams.output);
  const std::vector<BrowserSystem::Change> changes = answered.Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].name, "KLINK.EXE");
  EXPECT_EQ(changes[0].kind, ChangeKind::kChanged);
  EXPECT_TRUE(answered.ContentsOf(changes[0]) == native.patched);
}

// The options the page offers, each against the real program: the verbose lines of standard
// error between those of standard output, a refusal with the block written before it, a
// backup copy, and a dry run that changes nothing.
TEST_F(BrowserRunTest, WithEachOptionThePageGetsWhatTheRealProgramPrintsAndWrites) {
  std::string wrong_build = exe_;
  wrong_build.replace(2318, 3, std::string(3, '\0'));
  const struct {
    std::vector<std::string> arguments;
    std::string exe;
    int status;
    std::vector<std::string> changed;
  } cases[] = {
      {{"--verbose", "--", "LINKFIX.PAT"}, exe_, 0, {"KLINK.EXE"}},
      {{"-v", "LINKFIX.PAT"}, wrong_build, 1, {"KLINK.EXE"}},
      {{"--backup", "LINKFIX.PAT"}, exe_, 0, {"KLINK.EXE", "KLINK.EXE.orig"}},
      {{"--dry-run", "LINKFIX.PAT"}, exe_, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    Give(folder_, "KLINK.EXE", c.exe);
    BrowserSystem system(folder_, "Y\n");
    EXPECT_EQ(RunMendexCommand(system, c.arguments), c.status);
    const NativeRun native = RunNatively(c.arguments, c.exe);
    EXPECT_EQ(StreamsOf(system).output, native.streams.output);
    EXPECT_EQ(StreamsOf(system).errors, native.streams.errors);
    std::vector<std::string> changed;
    for (const BrowserSystem::Change& change : system.Changes()) {
      changed.push_back(change.name);
      if (change.name == "KLINK.EXE") {
        EXPECT_TRUE(system.ContentsOf(change) == native.patched);
      } else {
        EXPECT_TRUE(system.ContentsOf(change) == c.exe);  // the backup copy
      }
    }
    EXPECT_EQ(changed, c.changed);
  }
}

TEST_F(BrowserRunTest, AFileIsReadWhenTheRunFirstOpensItAndTheRunIsMadeAgain) {
  folder_.List("KLINK.EXE", static_cast<std::int64_t>(exe_.size()));  // listed, not read
  folder_.List("OTHER.EXE", 10);                                      // never opened: never read
  BrowserSystem first(folder_, "Y\n");
  EXPECT_NE(RunMendexCommand(first, {"LINKFIX.PAT"}), 0);
  EXPECT_EQ(folder_.unread_asked_for(), std::vector<std::string>{"KLINK.EXE"});

  std::memcpy(folder_.Load("KLINK.EXE"), exe_.data(), exe_.size());
  BrowserSystem again(folder_, "Y\n");
  EXPECT_TRUE(folder_.unread_asked_for().empty());
  EXPECT_EQ(RunMendexCommand(again, {"LINKFIX.PAT"}), 0);
  EXPECT_TRUE(folder_.unread_asked_for().empty());
  EXPECT_TRUE(StreamsOf(again) == RunNatively({"LINKFIX.PAT"}, exe_).streams);
}

// mendex-make with the original beside the patch file and the fixed file in a sub-folder, as
// the page lays them out: the patch file mendex-make writes on the disk, and its check there.
TEST_F(BrowserRunTest, MendexMakeMakesAndChecksThePatchFileAsOnTheDisk) {
  const std::string fixed = RunNatively({"LINKFIX.PAT"}, exe_).patched;
  PageFolder folder;
  Give(folder, "KLINK.EXE", exe_);
  Give(folder, "fixed/KLINK.EXE", fixed);
  const std::vector<std::string> make = {"--versions=3.00A", "--output",       "NEW.PAT", "--",
                                         "KLINK.EXE",        "fixed/KLINK.EXE"};
  BrowserSystem system(folder, "");
  ASSERT_EQ(RunMendexMake(system, make), 0);
  const std::vector<BrowserSystem::Change> changes = system.Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ChangeKind::kCreated);

  testing::TempDir dir;
  dir.Write("KLINK.EXE", exe_);
  dir.MakeFolder("fixed");
  dir.Write("fixed/KLINK.EXE", fixed);
  const testing::ProcessOptions of_make = testing::ProcessOptions::Of(MENDEX_MAKE_BINARY);
  ASSERT_EQ(testing::RunMendexProcess(dir.path(), make, "", of_make).exit_status, 0);
  EXPECT_EQ(changes[0].contents, dir.Read("NEW.PAT"));

  Give(folder, "NEW.PAT", changes[0].contents);
  BrowserSystem check(folder, "");
  EXPECT_EQ(RunMendexMake(check, {"--check", "NEW.PAT"}), 0);
  const testing::ProcessResult native =
      testing::RunMendexProcess(dir.path(), {"--check", "NEW.PAT"}, "", of_make);
  EXPECT_EQ(StreamsOf(check).output, native.output);
  EXPECT_EQ(StreamsOf(check).errors, native.errors);
  EXPECT_NE(check.transcript().find("NEW.PAT:"), std::string::npos);
}

}  // namespace
}  // namespace mendex

namespace mendex {
namespace {

// Where each watched read reached, out of how much, and the line the run was reading then,
// where a test watches its session: the watcher is a plain function.
struct Told {
  std::int64_t reach;
  Int32 line;
};
std::vector<Told> reads_told;
const PatchSession* watched_session = nullptr;
void RecordRead(std::int64_t read_to, std::int64_t) {
  reads_told.push_back({read_to, watched_session ? watched_session->CurrentLineNumber : 0});
}

// The example with 20,000 blocks more, each of three lines of 35 bytes in all, which a run
// writes: its first write has it read the whole file once more, for the record it keeps. With
// `unix_line_ends`, its lines end in a line feed alone, and its opening reads it whole first,
// to know that no return ends a line.
std::string PatchFileOfManyBlocks(bool unix_line_ends) {
  std::string patch = ReadExampleFile("LINKFIX.PAT");
  std::string blocks;
  for (int i = 0; i < 20000; ++i) blocks += "S2320:1:217:-2636\r\nM1:1:115\r\nD122\r\n";
  patch.insert(patch.rfind("END"), blocks);
  if (unix_line_ends) patch.erase(std::remove(patch.begin(), patch.end(), '\r'), patch.end());
  return patch;
}

// Runs the programs over the three copies A.PAT, B.PAT and C.PAT of a patch file, watching
// the one the run reads or all three (run 0), and returns the total size watched.
std::int64_t RunWatched(PageFolder& folder, std::int64_t size, std::size_t run) {
  const std::vector<std::string> several = {"A.PAT", "B.PAT", "C.PAT"};
  folder.WatchReads(run == 0 ? several : std::vector<std::string>{several[run]}, RecordRead);
  reads_told.clear();
  BrowserSystem system(folder, "Y\n");
  PatchSession session;
  watched_session = run == 2 ? &session : nullptr;
  if (run == 0) {
    RunMendexMake(system, {"--check", "--", "A.PAT", "B.PAT", "C.PAT"});  // checked in turn
  } else if (run == 1) {
    RunMendexCommand(system, {"--all-or-nothing", "B.PAT"});  // written at its end
  } else {
    RunMendex(system, "C.PAT", session);  // written as it goes
  }
  watched_session = nullptr;
  return run == 0 ? 3 * size : size;
}

TEST_F(BrowserRunTest, ARunIsToldAsGoingThroughItsPatchFilesInOrderNeverBack) {
  for (std::size_t case_number = 0; case_number < 6; ++case_number) {
    const std::size_t run = case_number % 3;
    const bool unix_line_ends = case_number >= 3;
    SCOPED_TRACE(std::to_string(run) + (unix_line_ends ? ", line feeds alone" : ""));
    const std::string patch = PatchFileOfManyBlocks(unix_line_ends);
    const auto size = static_cast<std::int64_t>(patch.size());
    for (const char* name : {"A.PAT", "B.PAT", "C.PAT"}) Give(folder_, name, patch);
    const std::int64_t total = RunWatched(folder_, size, run);
    ASSERT_FALSE(reads_told.empty());
    EXPECT_EQ(reads_told.back().reach, total);
    EXPECT_GT(std::count_if(reads_told.begin(), reads_told.end(),
                            [&](const Told& told) {
                              return told.reach > total / 3 && told.reach < total / 2;
                            }),
              0);
    for (std::size_t i = 1; i < reads_told.size(); ++i) {
      ASSERT_GE(reads_told[i].reach, reads_told[i - 1].reach) << i;
      // No further than the lines read and the read ahead of them: 36 bytes a line is more
      // than any line here but the first few.
      if (run == 2) {
        ASSERT_LE(reads_told[i].reach, 1024 + 36 * reads_told[i].line + 65536) << i;
      }
    }
  }
}

}  // namespace
}  // namespace mendex
