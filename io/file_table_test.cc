#include "io/file_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/native_system.h"
#include "testing/ending.h"
#include "testing/fault_system.h"
#include "testing/scripted_system.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

// The numbers the tests open their files as.
constexpr FileNumber kPatchFile = 1;
constexpr FileNumber kFirstTargetFile = 2;
constexpr FileNumber kSecondTargetFile = 3;
constexpr FileNumber kProbeFile = 4;
constexpr Files::Scope kAnyPath = Files::Scope::kAnyPath;
constexpr Files::Scope kInside = Files::Scope::kInsideFolder;

using testing::EndingOf;
using testing::FaultSystem;
using testing::ScriptedSystem;
using testing::TempDir;

class FileTableTest : public ::testing::Test {
 protected:
  TempDir dir_;
  NativeSystem system_{dir_.folder()};
  FileTable files_{system_};
};

// The lines that the text reader delivers from the patch file open in `files`, to its end.
std::vector<std::string> LinesLeft(FileTable& files) {
  std::vector<std::string> lines;
  std::string line = "what the last use left";
  while (!files.AtEnd(kPatchFile)) {
    files.ReadLine(kPatchFile, line);
    lines.push_back(line);
  }
  return lines;
}

// `lines`, each followed by `end`.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string joined;
  for (const std::string& line : lines) joined += line + end;
  return joined;
}

// The lines that the text reader delivers for a patch file of `bytes`.
std::vector<std::string> LinesOf(FileTable& files, const TempDir& dir, const std::string& bytes) {
  dir.Write("LINES.PAT", bytes);
  files.OpenLines(kPatchFile, "LINES.PAT", kAnyPath);
  std::vector<std::string> lines = LinesLeft(files);
  files.Close(kPatchFile);
  return lines;
}

TEST_F(FileTableTest, TextLinesEndAtCarriageReturnsAndTheEndOfFileCharacter) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"A\r\nB\r\n", Lines{"A", "B"}},
      {"A\rB", Lines{"A", "B"}},        // the last line needs no line end
      {"A\r\n\n\nB", Lines{"A", "B"}},  // line feeds after a return are skipped
      {"A\nB\r\n", Lines{"A\nB"}},      // a line feed alone ends nothing
      {"A\n\rB\r", Lines{"A\n\rB"}},    // nor a return right after it
      {"A\n\r\rB", Lines{"A\n\r", "B"}},
      {"A\r\n\r\n", Lines{"A", ""}},                      // an empty last line
      {"\r\n\n\nB\r\n\r\n\nC", Lines{"", "B", "", "C"}},  // empty lines, line feeds after
      {"\r\n\r\rA", Lines{"", "", "", "A"}},
      {" \tV1.1 \r", Lines{" \tV1.1 "}},  // blanks and tabs stay
      {"A\r\nB\x1a"
       "C\r\nD\r\n",
       Lines{"A", "B"}},  // nothing after code 26 is read
      {"A\r\n\x1a", Lines{"A"}},
      {"\x1a"
       "END\r\n",
       Lines{}},
      {"", Lines{}},
      {std::string("A\0B\r", 4), Lines{std::string("A\0B", 3)}},
      // Without any carriage return before the end, each line feed ends a line.
      {"A\nB\n", Lines{"A", "B"}},
      {"A\n\nB", Lines{"A", "", "B"}},
      {"A\nB\x1a\r\nC\r\n", Lines{"A", "B"}},  // returns after code 26 do not count
      {"\n", Lines{""}},
      {"\n\nA\n\n", Lines{"", "", "A", ""}},
      {"A\nB\r", Lines{"A\nB"}},  // one return anywhere: every line feed is a character
      // The same, with each character that needs a look well into a longer line, and lines
      // that end at each place of eight.
      {"ABCDEFG\r\nABCDEFGH\r\nABCDEFGHIJKLMNO\r\n\tBCDEFGHIJ\r\n",
       Lines{"ABCDEFG", "ABCDEFGH", "ABCDEFGHIJKLMNO", "\tBCDEFGHIJ"}},
      {"ABCDEFGHIJ\tKLMNOPQRS\r\nB\r\n", Lines{"ABCDEFGHIJ\tKLMNOPQRS", "B"}},
      {"ABCDEFGHIJKL\nMNOPQRSTUV\r\n", Lines{"ABCDEFGHIJKL\nMNOPQRSTUV"}},
      {"ABCDEFGHIJKL\x1aMNOPQRSTUV\r\n", Lines{"ABCDEFGHIJKL"}},
      {"ABCDEFGHIJ\tKLMNOPQ\nABCDEFGHIJKLMNOPQ\n",
       Lines{"ABCDEFGHIJ\tKLMNOPQ", "ABCDEFGHIJKLMNOPQ"}},
      {"\xff\xfe\xe0\x80\x81\x90\xa0\xb0\xc0\xd0\x9f\x7f\r\n",
       Lines{"\xff\xfe\xe0\x80\x81\x90\xa0\xb0\xc0\xd0\x9f\x7f"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinesOf(files_, dir_, c.bytes), c.lines) << "bytes: " << c.bytes;
  }
}

TEST_F(FileTableTest, TellsWhetherATextFileHasUnixLineEnds) {
  const struct {
    std::string bytes;
    bool unix_line_ends;
  } cases[] = {
      {"A\r\nB\r\n", false},
      {"A\nB\n", true},
      {"", true},
      {"A\x1a\r", true},
      {std::string(100000, '\n') + "\r", false},
  };
  for (const auto& c : cases) {
    dir_.Write("LINES.PAT", c.bytes);
    files_.OpenLines(kPatchFile, "LINES.PAT", kAnyPath);
    EXPECT_EQ(files_.HasUnixLineEnds(kPatchFile), c.unix_line_ends) << c.bytes.size();
    files_.Close(kPatchFile);
  }
}

TEST_F(FileTableTest, CountsLinesAsAnEditorDoes) {
  const std::string x255(255, 'x');
  // 5461 lines of 12 bytes, then a line whose line feeds run on beyond the first 64 KiB read.
  std::string across;
  std::vector<int> across_numbers;
  for (int line = 1; line <= 5461; ++line) {
    across += "ABCDEFGHIJ\r\n";
    across_numbers.push_back(line);
  }
  across += "Z\r\n\n\nB";
  across_numbers.insert(across_numbers.end(), {5462, 5465});
  const struct {
    std::string bytes;
    std::vector<int> line_numbers;
  } cases[] = {
      {"A\r\nB\r\n", {1, 2}},
      {"A\r\n\r\nB", {1, 2, 3}},
      {"A\r\n\n\nB", {1, 4}},  // the line feeds after a return end empty lines of an editor
      {"\r\n\r\n\nB\r\n", {1, 2, 4}},
      {"\n\nA", {1, 2, 3}},
      {"A\rB\rC", {1, 2, 3}},
      {"A\nB\r\nC", {1, 3}},  // a line feed inside a line ends one for an editor
      {"A\nB\nC", {1, 2, 3}},
      {x255 + "yz\r\nB\r\n", {1, 1, 2}},  // both pieces of a cut line began on line 1
      {across, across_numbers},
  };
  for (const auto& c : cases) {
    dir_.Write("LINES.PAT", c.bytes);
    files_.OpenLines(kPatchFile, "LINES.PAT", kAnyPath);
    std::vector<int> numbers;
    std::string line;
    while (!files_.AtEnd(kPatchFile)) {
      files_.ReadLine(kPatchFile, line);
      numbers.push_back(files_.LineNumber(kPatchFile));
    }
    files_.Close(kPatchFile);
    EXPECT_EQ(numbers, c.line_numbers) << c.bytes.substr(0, 40);
  }
}

TEST_F(FileTableTest, TextLinesHoldAtMost255Characters) {
  const std::string x255(255, 'x');
  EXPECT_EQ(LinesOf(files_, dir_, x255 + "\r\nB"), (std::vector<std::string>{x255, "B"}));
  EXPECT_EQ(LinesOf(files_, dir_, x255 + "  yz\r\nB"),
            (std::vector<std::string>{x255, "  yz", "B"}));
  EXPECT_EQ(LinesOf(files_, dir_, x255 + "\nB\n" + x255 + "yz\n"),
            (std::vector<std::string>{x255, "B", x255, "yz"}));
  EXPECT_EQ(LinesOf(files_, dir_, x255 + "y\nB\n"), (std::vector<std::string>{x255, "y", "B"}));
  // Longer than the reader's read-ahead too.
  const std::string long_line(10000, 'q');
  const std::vector<std::string> pieces = LinesOf(files_, dir_, long_line);
  ASSERT_EQ(pieces.size(), 40u);
  EXPECT_EQ(pieces.back(), std::string(10000 - 39 * 255, 'q'));
}

TEST_F(FileTableTest, ReadingALineAtTheEndFails) {
  dir_.Write("EOF.PAT",
             "\x1a"
             "END");
  files_.OpenLines(kPatchFile, "EOF.PAT", kAnyPath);
  EXPECT_TRUE(files_.AtEnd(kPatchFile));
  std::string line;
  EXPECT_EQ(EndingOf([&] { files_.ReadLine(kPatchFile, line); }).failure, kReadPastEnd);
}

TEST_F(FileTableTest, BinaryReadsStopAtTheEndAndFailOnlyPastIt) {
  dir_.Write("A.EXE", "0123456789");
  files_.OpenBinary(kFirstTargetFile, "A.EXE", kInside);
  EXPECT_EQ(files_.Length(kFirstTargetFile), 10);
  std::string bytes = "what the last read left";
  files_.SetPosition(kFirstTargetFile, 7);
  files_.Read(kFirstTargetFile, 5, bytes);
  EXPECT_EQ(bytes, "789");
  EXPECT_EQ(files_.Position(kFirstTargetFile), 10);
  EXPECT_EQ(EndingOf([&] { files_.Read(kFirstTargetFile, 1, bytes); }).failure, kReadPastEnd);
  files_.SetPosition(kFirstTargetFile, 50);  // a position past the end is only a position
  EXPECT_EQ(EndingOf([&] { files_.Read(kFirstTargetFile, 1, bytes); }).failure, kReadPastEnd);
  EXPECT_EQ(EndingOf([&] { files_.SetPosition(kFirstTargetFile, -1); }).failure, kReadPastEnd);
}

TEST_F(FileTableTest, OnlyTheProbeTakesAMissingFileForAnEmptyOneAndLeavesNothing) {
  EXPECT_EQ(EndingOf([&] { files_.OpenBinary(kFirstTargetFile, "NEW.EXE", kInside); }).failure,
            kFileNotFound);
  EXPECT_FALSE(dir_.Exists("NEW.EXE"));
  files_.OpenOrProbe(kProbeFile, "NEW.EXE", true, kInside);
  EXPECT_EQ(files_.Length(kProbeFile), 0);
  files_.Close(kProbeFile);
  EXPECT_FALSE(dir_.Exists("NEW.EXE"));
  EXPECT_EQ(files_.Probe(kProbeFile, "NEW.EXE", true, kInside), FileTable::Presence::kMissing);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});
  dir_.Write("EMPTY.EXE", "");
  EXPECT_EQ(files_.Probe(kProbeFile, "EMPTY.EXE", true, kInside), FileTable::Presence::kEmpty);
  EXPECT_FALSE(files_.IsOpen(kProbeFile));
}

TEST(FileTableOpenTest, TheFolderIsListedOnlyForANameMissingAsItIsWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes the two names for one file";
#endif
  TempDir dir;
  dir.Write("A.EXE", "upper");
  dir.Write("a.exe", "lower");
  dir.Write("b.exe", "only lower");
  ScriptedSystem system(dir.folder(), "");
  FaultSystem faults(system);
  int listings = 0;
  faults.before_operation = [&](FaultSystem::Op op, const std::string&) {
    if (op == FaultSystem::Op::kList) ++listings;
  };
  FileTable files(faults);
  files.OpenBinary(kFirstTargetFile, "A.EXE", kInside);  // the name as written wins
  EXPECT_EQ(files.DiskPath(kFirstTargetFile), "A.EXE");
  EXPECT_EQ(listings, 0);
  files.OpenBinary(kSecondTargetFile, "B.EXE", kInside);
  EXPECT_EQ(files.DiskPath(kSecondTargetFile), "b.exe");
  EXPECT_EQ(listings, 1);
  // Listed once, the folder answers for every later name, and the probe of a missing one
  // leaves nothing behind.
  EXPECT_EQ(files.Probe(kProbeFile, "C.EXE", true, kInside), FileTable::Presence::kMissing);
  EXPECT_EQ(EndingOf([&] { files.OpenLines(kPatchFile, "D.PAT", kAnyPath); }).failure,
            kFileNotFound);
  EXPECT_EQ(listings, 1);
  EXPECT_FALSE(dir.Exists("C.EXE"));
  files.CloseAll();
}

TEST(FileTableOpenTest, AFileClosedLeavesOtherProgramsFreeToReplaceAndRemoveIt) {
  // Whatever is kept open for the next open, another program may write the file, rename
  // another over it and remove it, as once it is closed.
  TempDir dir;
  dir.Write("A.EXE", "first");
  dir.Write("OTHER", "second");
  ScriptedSystem system(dir.folder(), "");
  FileTable files(system);
  ASSERT_EQ(files.Probe(kProbeFile, "A.EXE", true, kInside), FileTable::Presence::kPresent);
  files.Close(kProbeFile);
  files.OpenBinary(kFirstTargetFile, "A.EXE", kInside);
  files.Close(kFirstTargetFile);
  dir.Write("A.EXE", "rewritten");
  dir.Rename("OTHER", "A.EXE");
  EXPECT_EQ(dir.Read("A.EXE"), "second");
  dir.Remove("A.EXE");
  EXPECT_FALSE(dir.Exists("A.EXE"));
  files.CloseAll();
}

TEST(FileTableOpenTest, AFileClosedUnwrittenServesTheNextOpenWhileItIsStillUnderItsName) {
#ifdef _WIN32
  GTEST_SKIP() << "a file held open on Windows stands in the way of other programs: none is kept";
#endif
  TempDir dir;
  dir.Write("A.EXE", "first");
  dir.Write("OTHER", "second");
  ScriptedSystem system(dir.folder(), "");
  FaultSystem faults(system);
  FileTable files(faults);
  ASSERT_EQ(files.Probe(kProbeFile, "A.EXE", true, kInside), FileTable::Presence::kPresent);
  const FileIdentity first = files.Identity(kProbeFile);
  files.Close(kProbeFile);
  files.OpenBinary(kFirstTargetFile, "A.EXE", kInside);  // the X line's file, for the P line
  EXPECT_EQ(files.Identity(kFirstTargetFile), first);
  EXPECT_EQ(faults.Count("open A.EXE"), 1);
  EXPECT_EQ(faults.Count("close A.EXE"), 0);
  // Another file under the name is opened anew, and the kept one is let go.
  files.Close(kFirstTargetFile);
  dir.Rename("OTHER", "A.EXE");
  files.OpenBinary(kFirstTargetFile, "A.EXE", kInside);
  EXPECT_NE(files.Identity(kFirstTargetFile), first);
  EXPECT_EQ(faults.Count("open A.EXE"), 2);
  EXPECT_EQ(faults.Count("close A.EXE"), 1);
  // A name that is gone is not found, whatever was kept for it.
  files.Close(kFirstTargetFile);
  dir.Remove("A.EXE");
  EXPECT_EQ(EndingOf([&] { files.OpenBinary(kFirstTargetFile, "A.EXE", kInside); }).failure,
            kFileNotFound);
  // A file opened only for reading serves no open for writing; a written one is closed, and
  // flushed, at once.
  dir.Write("A.EXE", "third");
  files.OpenOrProbe(kProbeFile, "A.EXE", /*for_writing=*/false, kInside);
  files.Close(kProbeFile);
  files.OpenBinary(kFirstTargetFile, "A.EXE", kInside);
  EXPECT_EQ(faults.Count("open A.EXE"), 5);  // the gone name once, then both of these
  files.Write(kFirstTargetFile, "T");
  files.Close(kFirstTargetFile);
  EXPECT_EQ(faults.Count("flush A.EXE"), 1);
  EXPECT_EQ(faults.Count("close A.EXE"), 3);  // the one for reading stays kept
  EXPECT_EQ(dir.Read("A.EXE"), "Third");
}

TEST(FileTableOpenTest, NoMoreThanAFewFilesAreKeptOpen) {
  TempDir dir;
  ScriptedSystem system(dir.folder(), "");
  FaultSystem faults(system);
  {
    FileTable files(faults);
    for (int i = 0; i < 6; ++i) {
      const std::string name = "F" + std::to_string(i) + ".EXE";
      dir.Write(name, "bytes");
      ASSERT_EQ(files.Probe(kProbeFile, name, true, kInside), FileTable::Presence::kPresent);
      files.Close(kProbeFile);
    }
    // The two oldest, for the four latest; all, where a file held open hinders others.
    EXPECT_EQ(faults.Count("close "), faults.OpenFilesHinderNoOne() ? 2 : 6);
    EXPECT_EQ(faults.Count("close F0.EXE"), 1);
    EXPECT_EQ(faults.Count("close F1.EXE"), 1);
  }
  EXPECT_EQ(faults.Count("close "), 6);  // the table closes what it kept when it goes
}

TEST_F(FileTableTest, TwoNumbersOnOneFileSeeEachOthersWrites) {
  dir_.Write("A.EXE", "abcdef");
  files_.OpenBinary(kFirstTargetFile, "A.EXE", kInside);
  files_.OpenBinary(kSecondTargetFile, "A.EXE", kInside);
  files_.SetPosition(kFirstTargetFile, 2);
  files_.Write(kFirstTargetFile, "XY");
  EXPECT_EQ(files_.Position(kFirstTargetFile), 4);
  files_.SetPosition(kSecondTargetFile, 1);
  std::string bytes;
  files_.Read(kSecondTargetFile, 4, bytes);
  EXPECT_EQ(bytes, "bXYe");
  files_.CloseAll();
  EXPECT_EQ(dir_.Read("A.EXE"), "abXYef");
}

// Lines of "'A comment line." and a line end, `size` bytes in all.
std::string CommentLines(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "'A comment line, to fill a piece.\r\n";
  text.resize(size);
  if (size >= 2) text.replace(size - 2, 2, "\r\n");
  return text;
}

TEST(FileTableTextTest, ATextFileIsReadToItsEndOnceAndAShortOneIsHeldWhole) {
  // A file shorter than a piece (64 KiB) is read in one read, which meets its end; one of a
  // whole piece in two, the second finding nothing; two pieces and a bit in three. No read
  // follows the one that met the end, however often the end is asked.
  const std::size_t kPiece = 65536;
  const struct {
    std::string text;
    int reads;
    bool held_whole;
  } cases[] = {{"XA\r\nPA\r\nEND\r\n", 1, true},     {"", 1, true},
               {CommentLines(kPiece - 1), 1, true},  {CommentLines(kPiece), 2, false},
               {CommentLines(kPiece + 1), 2, false}, {CommentLines(2 * kPiece + 10), 3, false}};
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    dir.Write("LINES.PAT", c.text);
    ScriptedSystem system(dir.folder(), "");
    FaultSystem faults(system);
    FileTable files(faults);
    files.OpenLines(kPatchFile, "LINES.PAT", kAnyPath);
    const std::string lines = Joined(LinesLeft(files), "\r\n");
    EXPECT_TRUE(files.AtEnd(kPatchFile));
    EXPECT_TRUE(files.AtEnd(kPatchFile));
    EXPECT_EQ(lines, c.text);
    EXPECT_EQ(faults.Count("read LINES.PAT"), c.reads);
    const std::optional<std::string_view> whole = files.WholeText(kPatchFile);
    EXPECT_EQ(whole.has_value(), c.held_whole);
    if (whole) {
      EXPECT_EQ(*whole, c.text);
    }
    files.CloseAll();
  }
}

TEST(FileTableTextTest, AShortTextFileThatGrowsWhileReadIsRunAsItsFirstReadFoundIt) {
  // The lines run are the bytes held whole, the ones its digest names: what is added to the
  // file once its end was met is not read, nor taken for part of it.
  TempDir dir;
  const std::string first = "XA\r\nPA\r\n";
  dir.Write("GROWS.PAT", first);
  ScriptedSystem system(dir.folder(), "");
  FileTable files(system);
  files.OpenLines(kPatchFile, "GROWS.PAT", kAnyPath);
  dir.Write("GROWS.PAT", first + "S 2\r\nEND\r\n");
  EXPECT_EQ(LinesLeft(files), (std::vector<std::string>{"XA", "PA"}));
  EXPECT_EQ(files.WholeText(kPatchFile), std::optional<std::string_view>(first));
  files.CloseAll();
}

TEST(FileTableWindowTest, ReadsThatFollowEachOtherComeFromAWindowThatEveryWriteKeepsCurrent) {
  TempDir dir;
  const std::string original = testing::SampleBytes(200000);
  dir.Write("A.EXE", original);
  ScriptedSystem system(dir.folder(), "");
  FaultSystem faults(system);
  int length_queries = 0;
  faults.before_operation = [&](FaultSystem::Op op, const std::string&) {
    if (op == FaultSystem::Op::kSize) ++length_queries;
  };
  FileTable files(faults);
  files.OpenBinary(kFirstTargetFile, "A.EXE", kInside);
  files.OpenBinary(kSecondTargetFile, "A.EXE", kInside);  // a P line that names one file twice
  auto read = [&](FileNumber number, Int32 at, Int32 count) {
    std::string bytes;
    files.SetPosition(number, at);
    files.Read(number, count, bytes);
    return bytes;
  };
  auto reads = [&] { return faults.Count("read "); };

  EXPECT_EQ(read(kFirstTargetFile, 100, 8), original.substr(100, 8));  // the bytes alone
  files.RequireLength(kFirstTargetFile, 108);  // the read has just shown the file reaches 108
  EXPECT_EQ(length_queries, 0);
  EXPECT_EQ(read(kFirstTargetFile, 108, 8), original.substr(108, 8));  // then a window
  EXPECT_EQ(faults.log.back(), "read A.EXE 108 65536");
  for (Int32 at = 116; at < 60000; at += 97) {
    ASSERT_EQ(read(kFirstTargetFile, at, 8), original.substr(static_cast<std::size_t>(at), 8));
  }
  EXPECT_EQ(reads(), 2);
  files.RequireLength(kFirstTargetFile, 60008);  // served from the window: the file is asked
  EXPECT_EQ(length_queries, 1);

  // A write under the other number shows in the window; so does one under its own.
  files.SetPosition(kSecondTargetFile, 200);
  files.Write(kSecondTargetFile, "XYZ");
  files.SetPosition(kFirstTargetFile, 205);
  files.Write(kFirstTargetFile, "W");
  EXPECT_EQ(
      read(kFirstTargetFile, 199, 8),
      original.substr(199, 1) + "XYZ" + original.substr(203, 2) + "W" + original.substr(206, 1));
  EXPECT_EQ(reads(), 2);

  // A jump, and a long read, go to the file for their bytes only (and one more, which shows
  // whether the file goes on after them).
  EXPECT_EQ(read(kFirstTargetFile, 150000, 8), original.substr(150000, 8));
  EXPECT_EQ(faults.log.back(), "read A.EXE 150000 9");
  EXPECT_EQ(read(kFirstTargetFile, 150008, 10000), original.substr(150008, 10000));
  EXPECT_EQ(faults.log.back(), "read A.EXE 150008 10001");
  // The end of the file ends a window, and a read past it fails as ever.
  EXPECT_EQ(read(kFirstTargetFile, 199990, 8), original.substr(199990, 8));
  EXPECT_EQ(read(kFirstTargetFile, 199998, 8), original.substr(199998, 2));
  EXPECT_EQ(EndingOf([&] { read(kFirstTargetFile, 200000, 1); }).failure, kReadPastEnd);
  files.CloseAll();
}

TEST(FileTableWindowTest, AReadThatStartsBeforeTheWindowGoesToTheFile) {
  // The old bytes of blocks at 0, 10 and then 8: the window starts at 10, and the third read
  // begins before it.
  TempDir dir;
  const std::string original = testing::SampleBytes(100);
  dir.Write("A.EXE", original);
  ScriptedSystem system(dir.folder(), "");
  FileTable files(system);
  files.OpenBinary(kFirstTargetFile, "A.EXE", kInside);
  std::string bytes;
  for (const Int32 at : {0, 10, 8}) {
    files.SetPosition(kFirstTargetFile, at);
    files.Read(kFirstTargetFile, 4, bytes);
    EXPECT_EQ(bytes, original.substr(static_cast<std::size_t>(at), 4)) << at;
  }
  files.CloseAll();
}

TEST(FileTableWindowTest, TheBytesReadToTellTheLineEndsAreTheFirstLinesRead) {
  // A file longer than one read is looked through to its end (it holds no return), and its
  // lines are then read on from where the first read ended.
  TempDir dir;
  std::string long_file;
  std::string long_lines;
  while (long_file.size() < 140000) {
    long_file += "M8:1:1,2,3,4,5,6,7,8\n";
    long_lines += "M8:1:1,2,3,4,5,6,7,8|";
  }
  const struct {
    std::string bytes;
    std::string lines;
  } cases[] = {
      {"XA.EXE\r\nEND\r\n", "XA.EXE|END|"},
      {long_file, long_lines},
  };
  for (const auto& c : cases) {
    dir.Write("T.PAT", c.bytes);
    ScriptedSystem system(dir.folder(), "");
    FaultSystem faults(system);
    FileTable files(faults);
    files.OpenLines(kPatchFile, "T.PAT", kAnyPath);
    const std::string lines = Joined(LinesLeft(files), "|");
    files.CloseAll();
    EXPECT_EQ(faults.Count("read T.PAT 0 "), 1) << c.bytes.size();
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(FileTableTest, OperationsNeedAnOpenFileOfTheRightKind) {
  dir_.Write("FIX.PAT", "END");
  EXPECT_EQ(EndingOf([&] { files_.Length(kFirstTargetFile); }).failure, kBadFileNumber);
  std::string line;
  EXPECT_EQ(EndingOf([&] { files_.ReadLine(kPatchFile, line); }).failure, kBadFileNumber);
  EXPECT_EQ(EndingOf([&] { files_.Close(kSecondTargetFile); }).failure, 0);  // not open: no effect
  files_.OpenLines(kPatchFile, "FIX.PAT", kAnyPath);
  EXPECT_EQ(EndingOf([&] { files_.Write(kPatchFile, "x"); }).failure, kBadFileMode);
  EXPECT_EQ(dir_.Read("FIX.PAT"), "END");
}

TEST(FileTableFlushTest, AFailedFlushOnCloseIsReportedAndEveryFileStillCloses) {
  TempDir dir;
  dir.Write("A.EXE", "abc");
  dir.Write("B.EXE", "abc");
  ScriptedSystem system(dir.folder(), "");
  FaultSystem faults(system);
  faults.FailAt(FaultSystem::Op::kFlush, "", EIO, 0);
  FileTable files(faults);
  files.OpenBinary(kFirstTargetFile, "A.EXE", kInside);
  files.OpenBinary(kSecondTargetFile, "B.EXE", kInside);
  files.Close(kFirstTargetFile);  // nothing written: nothing to flush
  files.OpenBinary(kFirstTargetFile, "A.EXE", kInside);
  files.Write(kFirstTargetFile, "X");
  files.Write(kSecondTargetFile, "Y");
  EXPECT_EQ(EndingOf([&] { files.CloseAll(); }).failure, kMediaError);
  // Both numbers are free again: nothing is left open to fail a second time.
  EXPECT_EQ(EndingOf([&] { files.CloseAll(); }).failure, 0);
  EXPECT_EQ(EndingOf([&] { files.Length(kSecondTargetFile); }).failure, kBadFileNumber);
}

}  // namespace
}  // namespace mendex
