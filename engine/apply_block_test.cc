#include "engine/apply_block.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/checksum.h"
#include "session/file_digest.h"
#include "testing/session_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using Bytes = std::vector<Int16>;
using Op = testing::FaultSystem::Op;

const std::string kOriginal = "0123456789abcdefghij";

class ApplyPendingBlockTest : public testing::SessionTest {
 protected:
  ApplyPendingBlockTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
  }

  void SelectFirst(Int32 offset) { SelectFirst(files_, offset); }
  void SelectFirst(RunFiles& files, Int32 offset) {
    session_.SelectedFileCount = 1;
    session_.FirstTargetName = "A.EXE";
    session_.FirstTargetPresent = true;
    session_.PendingBlock.FirstOffset = offset;
    files.OpenTarget(kFirstTargetFile, "A.EXE");
  }

  // A.EXE and, as the second file, `second` (B.EXE, or A.EXE again as a P line may name it).
  void SelectBoth(Int32 first_offset, Int32 second_offset, const std::string& second = "B.EXE") {
    SelectBoth(files_, first_offset, second_offset, second);
  }
  void SelectBoth(RunFiles& files, Int32 first_offset, Int32 second_offset,
                  const std::string& second = "B.EXE") {
    SelectFirst(files, first_offset);
    session_.SelectedFileCount = 2;
    session_.SecondTargetName = second;
    session_.SecondTargetPresent = true;
    session_.PendingBlock.SecondOffset = second_offset;
    files.OpenTarget(kSecondTargetFile, second);
  }

  // A pending block with these lists, its counts as declared and a matching checksum.
  void SetBlock(const Bytes& match, const Bytes& data, Int16 code = kReportIfPresent,
                Int16 match_required = 1) {
    Block& block = session_.PendingBlock;
    block.Pending = true;
    block.AlreadyPresentCode = code;
    block.MatchRequired = match_required;
    Fill(block.MatchBytes, block.MatchCount, block.MatchBytesParsed, match);
    Fill(block.DataBytes, block.DataCount, block.DataBytesParsed, data);
    AddToChecksum(block, "S1:1:217:");
    block.DeclaredChecksum = BlockChecksum(block);
  }

  // Applies the pending block; what it did is in outcome_, how it ended in the ending.
  testing::RunEnding Apply() { return ApplyWith(files_); }
  testing::RunEnding ApplyWith(RunFiles& files) {
    outcome_ = BlockOutcome{};
    testing::RunEnding ending =
        testing::RunEndingOf([&] { outcome_ = ApplyPendingBlock(session_, files); });
    files.table().CloseAll();
    return ending;
  }

  // What each file took part as, in order.
  std::vector<FileOutcome::Kind> Kinds() const {
    std::vector<FileOutcome::Kind> kinds;
    for (const FileOutcome& file : outcome_.files) kinds.push_back(file.kind);
    return kinds;
  }

  BlockOutcome outcome_;

 private:
  static void Fill(BoundedList<Int16>& list, Int16& count, Int16& parsed, const Bytes& values) {
    count = static_cast<Int16>(values.size());
    parsed = count;
    if (values.empty()) return;
    list.Allocate(count);
    for (int i = 1; i <= count; ++i) list.At(i) = values[static_cast<std::size_t>(i - 1)];
  }
};

TEST_F(ApplyPendingBlockTest, WritesTheNewBytesWhereTheOldOnesAreFound) {
  SelectFirst(2);
  SetBlock({'2', '3', '4'}, {'X', kAnyByte, 'Z'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01X3Z56789abcdefghij");  // AnyByte keeps its byte
  EXPECT_EQ(Kinds(), std::vector<FileOutcome::Kind>{FileOutcome::Kind::kWritten});
  EXPECT_EQ(outcome_.files[0].offset, 2);
  EXPECT_EQ(outcome_.bytes, 3);
}

TEST_F(ApplyPendingBlockTest, ClearsTheBlockButKeepsTheSelection) {
  SelectFirst(2);
  SetBlock({'2'}, {'X'});
  session_.PendingBlock.DataKind = ListKind::kData;
  ASSERT_TRUE(Apply().returned);
  const Block& block = session_.PendingBlock;
  EXPECT_FALSE(block.Pending);
  EXPECT_EQ(block.DataKind, ListKind::kNone);
  EXPECT_FALSE(block.MatchBytes.IsAllocated());
  EXPECT_FALSE(block.DataBytes.IsAllocated());
  for (const long long value :
       {0LL + block.FirstOffset, 0LL + block.SecondOffset, 0LL + block.DataCount,
        0LL + block.AlreadyPresentCode, 0LL + block.DeclaredChecksum, 0LL + block.MatchCount,
        0LL + block.MatchRequired, 0LL + block.MatchBytesParsed, 0LL + block.DataBytesParsed,
        0LL + block.ChecksumSum}) {
    EXPECT_EQ(value, 0);
  }
  EXPECT_EQ(session_.SelectedFileCount, 1);
  EXPECT_EQ(session_.FirstTargetName, "A.EXE");
  EXPECT_TRUE(session_.FirstTargetPresent);
}

TEST_F(ApplyPendingBlockTest, BlockChecksFailInTheirOrderBeforeAnyFileIsTouched) {
  const struct {
    Bytes match;
    Bytes data;
    int parsed_extra_match;
    int parsed_extra_data;
    int checksum_change;
    int error;
  } cases[] =
      {
          {{}, {}, 0, 0, 0, 2002},
          {{'2'}, {'X'}, 1, 1, 2, 2003},  // every check fails: the first one is reported
          {{'2'}, {'X'}, -1, 0, 0, 2003},
          {{'2'}, {'X'}, 0, 1, 2, 2004},
          {{}, {'X'}, 0, -1, 0, 2004},
          {{'2'}, {'X'}, 0, 0, 2, 2005},
          {{'2'}, {'X'}, 0, 0, 1, 2005},  // an odd checksum can never match
      };
  for (const auto& c : cases) {
    session_ = PatchSession{};
    SelectFirst(2);
    SetBlock(c.match, c.data);
    Block& block = session_.PendingBlock;
    block.LineNumber = 7;
    block.MatchBytesParsed = static_cast<Int16>(block.MatchBytesParsed + c.parsed_extra_match);
    block.DataBytesParsed = static_cast<Int16>(block.DataBytesParsed + c.parsed_extra_data);
    block.DeclaredChecksum = static_cast<Int16>(block.DeclaredChecksum + c.checksum_change);
    const testing::RunEnding ending = Apply();
    ASSERT_TRUE(ending.end.has_value()) << c.error;
    EXPECT_EQ(ending.end->kind, RunEnd::Kind::kPatchDataError);
    EXPECT_EQ(ending.end->number, c.error);
    EXPECT_EQ(ending.end->line, 7);  // the block's S line
    EXPECT_FALSE(ending.end->block.has_value());
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  }
}

TEST_F(ApplyPendingBlockTest, AlreadyPresentBlockIsReportedWith217AndRewrittenSilentlyOtherwise) {
  SelectFirst(2);
  SetBlock({'X', 'Y'}, {'2', kAnyByte});  // the new bytes are what the file holds
  EXPECT_TRUE(Apply().returned);          // the old bytes are not checked: they were replaced
  EXPECT_EQ(Kinds(), std::vector<FileOutcome::Kind>{FileOutcome::Kind::kAlreadyPresent});

  SelectFirst(2);
  SetBlock({'X', 'Y'}, {'2', '3'}, /*code=*/5);
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(Kinds(), std::vector<FileOutcome::Kind>{FileOutcome::Kind::kWritten});
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}

TEST_F(ApplyPendingBlockTest, AWrongOldByteEndsTheRunOnlyWhenMatchingIsRequired) {
  SelectFirst(2);
  SetBlock({'2', '?', '4'}, {'X', 'Y', 'Z'}, kReportIfPresent, /*match_required=*/2);
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01XYZ56789abcdefghij");

  dir_.Write("A.EXE", kOriginal);
  SelectFirst(2);
  SetBlock({'2', '?', '4'}, {'X', 'Y', 'Z'}, kReportIfPresent, /*match_required=*/1);
  const testing::RunEnding ending = Apply();
  EXPECT_EQ(ending.exit_status, kExitTerminated);
  ASSERT_TRUE(ending.end.has_value());
  EXPECT_EQ(ending.end->refusal, Refusal::kNotTheExpectedBuild);
  EXPECT_EQ(ending.end->file, "A.EXE");
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}

TEST_F(ApplyPendingBlockTest, ABlockWithoutNewBytesOnlyChecksTheOldOnes) {
  SelectFirst(2);
  SetBlock({'2', '3'}, {});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(Kinds(), std::vector<FileOutcome::Kind>{FileOutcome::Kind::kOnlyChecked});
}

TEST_F(ApplyPendingBlockTest, TwoFilesAreEachPatchedAtTheirOwnOffset) {
  SelectBoth(2, 10);
  SetBlock({kAnyByte}, {'X'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01X3456789abcdefghij");
  EXPECT_EQ(dir_.Read("B.EXE"), "0123456789Xbcdefghij");
}

TEST_F(ApplyPendingBlockTest, AWrongSecondFileStopsTheRunWithNeitherFileChanged) {
  SelectBoth(2, 3);
  SetBlock({'2'}, {'X'});
  const testing::RunEnding ending = Apply();
  EXPECT_EQ(ending.exit_status, kExitTerminated);
  ASSERT_TRUE(ending.end.has_value());
  EXPECT_EQ(ending.end->file, "B.EXE");
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
}

TEST_F(ApplyPendingBlockTest, PresentInTheFirstFileOnlyWritesTheSecond) {
  SelectBoth(2, 12);
  SetBlock({'c'}, {'2'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(Kinds(), (std::vector<FileOutcome::Kind>{FileOutcome::Kind::kAlreadyPresent,
                                                     FileOutcome::Kind::kWritten}));
  EXPECT_EQ(outcome_.files[1].name, "B.EXE");
  EXPECT_EQ(outcome_.files[1].offset, 12);
  EXPECT_EQ(dir_.Read("B.EXE"), "0123456789ab2defghij");
}

TEST_F(ApplyPendingBlockTest, TheSecondFilesOldBytesAreCheckedWhenTheFirstHoldsTheBlock) {
  dir_.Write("B.EXE", "0123456789aXcdefghij");  // another build: 'X', not 'b', at 11
  SelectBoth(2, 11);
  SetBlock({'b'}, {'2'});  // already in A.EXE at 2
  const testing::RunEnding ending = Apply();
  ASSERT_TRUE(ending.end.has_value());
  EXPECT_EQ(ending.end->refusal, Refusal::kNotTheExpectedBuild);
  EXPECT_EQ(ending.end->file, "B.EXE");
  EXPECT_EQ(dir_.Read("B.EXE"), "0123456789aXcdefghij");
}

TEST_F(ApplyPendingBlockTest, OnlyPresentFilesTakePart) {
  SelectBoth(2, 12);
  session_.FirstTargetPresent = false;
  SetBlock({'c'}, {'X'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE"), "0123456789abXdefghij");

  // A second file left over from an earlier two-file selection is not used.
  SelectBoth(2, 12);
  session_.SelectedFileCount = 1;
  SetBlock({'2'}, {'Y'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01Y3456789abcdefghij");
  EXPECT_EQ(dir_.Read("B.EXE"), "0123456789abXdefghij");
}

TEST_F(ApplyPendingBlockTest, ABlockReachingPastTheEndWritesNothingAndExtendsNothing) {
  const struct {
    Bytes match;
    Bytes data;
    Int32 offset;
  } cases[] = {
      {{}, {'X', 'Y'}, 19},  // the last new byte would lie past the end
      {{}, {kAnyByte, 'Y'}, 19},
      {{'j', '?'}, {'X'}, 19},       // the old bytes run past the end
      {{'j', kAnyByte}, {'X'}, 19},  // even where any byte would do
      {{}, {'X'}, 20},
      {{}, {'X'}, -1},  // before byte 0
  };
  for (const auto& c : cases) {
    SelectFirst(c.offset);
    SetBlock(c.match, c.data);
    const testing::RunEnding ending = Apply();
    EXPECT_EQ(ending.failure + ending.reported, kReadPastEnd) << "offset " << c.offset;
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
    session_ = PatchSession{};
  }
  // An old byte that differs before the end tells first that this is another build.
  SelectFirst(19);
  SetBlock({'X', '?'}, {'Y'});
  EXPECT_EQ(Apply().exit_status, kExitTerminated);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}

TEST_F(ApplyPendingBlockTest, ANewByteThatIsNoByteValueWritesNothingOfTheBlock) {
  SelectBoth(2, 2);
  SetBlock({}, {'X', 'Y', 300});
  EXPECT_EQ(Apply().failure, kInvalidArgument);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);

  // With no file taking part nothing is written, and nothing fails.
  session_ = PatchSession{};
  session_.SelectedFileCount = 1;
  SetBlock({}, {'X', -1});
  EXPECT_TRUE(Apply().returned);
}

TEST_F(ApplyPendingBlockTest, AnEndInABlockTellsTheFileItEndsAt) {
  SelectBoth(2, 3);  // B.EXE holds '3', not '2', at 3: it is refused
  SetBlock({'2'}, {'X'});
  testing::RunEnding ending = Apply();
  ASSERT_TRUE(ending.end.has_value());
  ASSERT_TRUE(ending.end->block.has_value());
  ASSERT_EQ(ending.end->block->files.size(), 1u);
  EXPECT_EQ(ending.end->block->files[0].name, "B.EXE");
  EXPECT_EQ(ending.end->block->files[0].kind, FileOutcome::Kind::kRefused);

  // A block that reaches past the end of B.EXE, or starts past it, ends as one of its own
  // kind; a read that fails is the system's failure.
  for (const Int32 offset : {19, 20, 40}) {
    SCOPED_TRACE(offset);
    session_ = PatchSession{};  // the run ended with the block still pending
    SelectBoth(2, offset);
    SetBlock({}, {'X', 'Y'});
    ending = Apply();
    ASSERT_TRUE(ending.end.has_value());
    EXPECT_EQ(ending.end->kind, RunEnd::Kind::kPastTheEnd);
    EXPECT_EQ(ending.end->number, kReadPastEnd);
    EXPECT_EQ(ending.end->file, "B.EXE");
    ASSERT_TRUE(ending.end->block.has_value());
    EXPECT_EQ(ending.end->block->files.back().name, "B.EXE");
    EXPECT_EQ(ending.end->block->files.back().kind, FileOutcome::Kind::kFailed);
  }
  session_ = PatchSession{};
  faults_.FailAt(Op::kRead, "B.EXE", EIO);
  SelectBoth(2, 12);
  SetBlock({}, {'X', 'Y'});
  ending = Apply();
  ASSERT_TRUE(ending.end.has_value());
  EXPECT_EQ(ending.end->kind, RunEnd::Kind::kPlatformFailure);
  EXPECT_EQ(ending.end->number, kMediaError);

  // A write that fails after the first file was found present: the end tells both.
  session_ = PatchSession{};
  faults_.FailAt(Op::kWrite, "B.EXE", ENOSPC);
  SelectBoth(2, 12);
  SetBlock({'c'}, {'2'});  // already in A.EXE at 2
  ending = Apply();
  ASSERT_TRUE(ending.end.has_value());
  EXPECT_EQ(ending.end->number, kDiskFull);
  EXPECT_EQ(ending.end->file, "B.EXE");
  ASSERT_TRUE(ending.end->block.has_value());
  ASSERT_EQ(ending.end->block->files.size(), 2u);
  EXPECT_EQ(ending.end->block->files[0].kind, FileOutcome::Kind::kAlreadyPresent);
  EXPECT_EQ(ending.end->block->files[1].kind, FileOutcome::Kind::kFailed);
}

TEST_F(ApplyPendingBlockTest, AFailedWriteIsWrittenBackBeforeItIsPassedOn) {
  for (const int nth : {1, 2, 3}) {  // the runs "X" and "YZ" on A.EXE, then "X" on B.EXE
    SCOPED_TRACE("write " + std::to_string(nth));
    testing::FaultSystem faults(system_);
    faults.FailAt(Op::kWrite, "", ENOSPC, nth);
    RunFiles files(faults, [](const std::string&) {});
    session_ = PatchSession{};
    SelectBoth(files, 2, 12);
    SetBlock({}, {'X', kAnyByte, 'Y', 'Z'});
    EXPECT_EQ(ApplyWith(files).reported, kDiskFull);
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
    EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
    EXPECT_EQ(system_.signal_holds, 0);
  }
}

TEST_F(ApplyPendingBlockTest, AWriteCutShortIsPutBackWithTheRestOfTheBlock) {
  // The runs "X" and "YZ" on A.EXE, then "X" and "YZ" on B.EXE; the write that fails has put
  // its first byte on the disk.
  for (const int nth : {2, 3, 4}) {
    SCOPED_TRACE("write " + std::to_string(nth));
    testing::FaultSystem faults(system_);
    faults.FailWriteAfter("", 1, ENOSPC, nth);
    RunFiles files(faults, [](const std::string&) {});
    session_ = PatchSession{};
    SelectBoth(files, 2, 12);
    SetBlock({}, {'X', kAnyByte, 'Y', 'Z'});
    EXPECT_EQ(ApplyWith(files).reported, kDiskFull);
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
    EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
  }
}

TEST_F(ApplyPendingBlockTest, SignalsAreHeldDuringEveryWriteOfEveryBlock) {
  const struct {
    Bytes data;
    bool two_files;
    int writes;
  } cases[] = {
      {{'X'}, false, 1},                 // a single write
      {{'X', kAnyByte, 'Y'}, false, 2},  // two runs on one file
      {{'X'}, true, 2},                  // one run on each of two files
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.writes) + " writes");
    dir_.Write("A.EXE", kOriginal);
    testing::FaultSystem faults(system_);
    int held_writes = 0;
    faults.before_write = [&](const std::string&, std::int64_t, std::string_view) {
      if (system_.signal_holds == 1) ++held_writes;
    };
    RunFiles files(faults, [](const std::string&) {});
    session_ = PatchSession{};
    if (c.two_files) {
      SelectBoth(files, 2, 12);
    } else {
      SelectFirst(files, 2);
    }
    SetBlock({}, c.data);
    EXPECT_TRUE(ApplyWith(files).returned);
    EXPECT_EQ(held_writes, c.writes);
    EXPECT_EQ(system_.signal_holds, 0);
  }
}

// The digest of a patch file that holds `text`.
std::string DigestOf(const std::string& text) {
  FileDigest digest;
  digest.Add(text);
  return digest.Hex();
}

// A record that an earlier run of the patch file holding `patch` left when it was cut short in
// A.EXE, which held kOriginal when it began; the file then holds `state`, as the run left it.
void LeaveRecordOfACutRun(testing::TempDir& dir, Files& system, const std::string& patch,
                          const std::string& state) {
  dir.Write("A.EXE", kOriginal);
  const Files::OpenedFile a =
      system.OpenFile("A.EXE", Files::Access::kRead, Files::Scope::kInsideFolder);
  RunRecord earlier(
      system,
      PatchFileOfRun{
          [&] { return DigestOf(patch); }, patch == "this patch" ? "FIX.PAT" : "OTHER.PAT", {}},
      [](const std::string&) {});
  earlier.BeforeFirstWrite(a.handle, a.identity, "A.EXE", system.FileSize(a.handle));
  system.CloseFile(a.handle, false);
  dir.Write("A.EXE", state);  // in place: the file the record names
}  // killed here: the record is not finished

// The places of the blocks in every file, as the patch file's lines would give them.
void KnowBlockAt(RunFiles& files, std::int64_t offset, std::int64_t length) {
  files.KnowBlockPlaces([=](const FileIdentity&) {
    return std::optional<std::vector<BlockPlace>>({{{offset, length}, 0}});
  });
}

// The block at 2 turns "2345" into "W3YZ" in two runs, "W" and "YZ", with its old bytes checked.
TEST_F(ApplyPendingBlockTest, ABlockCutShortIsFinishedOnlyWhereTheRecordOfItsRunNamesTheFile) {
  const struct {
    std::string before;  // bytes 2 to 5
    bool cut;            // a state the two writes of the block can leave
  } cases[] = {
      {"W345", true},                    // the first run was written, then the run died
      {"W3Y5", true},                    // the second run cut within itself
      {"23YZ", false},                   // the second run only: the writes never come in that order
      {"23Y5", false}, {"W3Y?", false},  // a byte that is neither old nor new: another build
      {"Q345", false}, {"2?45", false},  // even where the block writes nothing
  };
  enum class Record { kNone, kThisPatch, kAnotherPatch };
  dir_.Write("FIX.PAT", "this patch");
  for (const Record record : {Record::kNone, Record::kThisPatch, Record::kAnotherPatch}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.before + ", record " + std::to_string(static_cast<int>(record)));
      const std::string original = "01" + c.before + "6789abcdefghij";
      dir_.Write("A.EXE", original);
      if (dir_.Exists(kRecordName)) dir_.Remove(kRecordName);
      if (record != Record::kNone) {
        LeaveRecordOfACutRun(dir_, system_, record == Record::kThisPatch ? "this patch" : "another",
                             original);
      }
      RunFiles files(faults_, [](const std::string&) {});
      files.OpenPatchFile("FIX.PAT");
      KnowBlockAt(files, 2, 4);
      session_ = PatchSession{};
      SelectFirst(files, 2);
      SetBlock({'2', '3', '4', '5'}, {'W', kAnyByte, 'Y', 'Z'});
      const testing::RunEnding ending = ApplyWith(files);
      if (c.cut && record == Record::kThisPatch) {
        EXPECT_TRUE(ending.returned);
        EXPECT_EQ(dir_.Read("A.EXE"), "01W3YZ6789abcdefghij");
        EXPECT_EQ(Kinds(), std::vector<FileOutcome::Kind>{FileOutcome::Kind::kFinished});
        continue;
      }
      EXPECT_EQ(ending.exit_status, kExitTerminated);
      EXPECT_EQ(dir_.Read("A.EXE"), original);
      ASSERT_TRUE(ending.end.has_value());
      ASSERT_TRUE(ending.end->block.has_value());
      EXPECT_EQ(ending.end->block->files[0].cut_by, c.cut && record == Record::kAnotherPatch
                                                        ? FileOutcome::CutBy::kAnotherPatchFile
                                                        : FileOutcome::CutBy::kNoOtherRun);
    }
  }
}

TEST_F(ApplyPendingBlockTest, OnlyABlockThatChecksItsOldBytesCanTellItIsCutShort) {
  dir_.Write("FIX.PAT", "this patch");
  LeaveRecordOfACutRun(dir_, system_, "this patch", "01W3456789abcdefghij");
  files_.OpenPatchFile("FIX.PAT");
  KnowBlockAt(files_, 2, 2);
  // Old bytes fewer than the new ones: only the old ones can tell.
  SelectFirst(2);
  SetBlock({'2'}, {'W', 'X'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01WX456789abcdefghij");
  EXPECT_EQ(Kinds(), std::vector<FileOutcome::Kind>{FileOutcome::Kind::kFinished});
  // Old bytes not checked (MatchRequired 0): written as ever, finished or not.
  files_.OpenPatchFile("FIX.PAT");
  dir_.Write("A.EXE", "01W3456789abcdefghij");
  session_ = PatchSession{};
  SelectFirst(2);
  SetBlock({'2', '3'}, {'W', 'Y'}, kReportIfPresent, 0);
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01WY456789abcdefghij");
  EXPECT_EQ(Kinds(), std::vector<FileOutcome::Kind>{FileOutcome::Kind::kWritten});
}

TEST_F(ApplyPendingBlockTest, ReadsEachFileOnceAndAgainOnceTheFolderIsHeldThenWritesEachRunOnce) {
  SelectBoth(2, 2);
  SetBlock({'2', '3', '4', '5'}, {'W', kAnyByte, 'Y', 'Z'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01W3YZ6789abcdefghij");
  EXPECT_EQ(dir_.Read("B.EXE"), "01W3YZ6789abcdefghij");
  // The block's reads and writes of the two files, whatever the record does around them.
  std::vector<std::string> block;
  for (const std::string& entry : faults_.log) {
    if (entry.find(" A.EXE ") != std::string::npos || entry.find(" B.EXE ") != std::string::npos) {
      if (entry.rfind("read ", 0) == 0 || entry.rfind("write ", 0) == 0) block.push_back(entry);
    }
  }
  // The first write of a run reads the bytes again once the folder is held, and the record
  // keeps the file as it was (here all of it, 20 bytes; and no more, as the record cannot start
  // without the patch file's digest).
  EXPECT_EQ(block,
            (std::vector<std::string>{"read A.EXE 2 5", "read B.EXE 2 5", "read A.EXE 2 4",
                                      "read B.EXE 2 4", "read A.EXE 0 20", "write A.EXE 2 1",
                                      "write A.EXE 4 2", "write B.EXE 2 1", "write B.EXE 4 2"}));
  EXPECT_EQ(system_.signal_holds, 0);
}

TEST_F(ApplyPendingBlockTest, TwoNumbersOnOneFileSeeEachOthersWrites) {
  // A P line that names A.EXE twice: both numbers read before either writes, and the second
  // write lands over the first.
  SelectBoth(2, 3, "A.EXE");
  SetBlock({}, {'X', 'Y'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01XXY56789abcdefghij");

  // Found already present through the first number, the block is reported for both.
  SelectBoth(2, 2, "A.EXE");
  SetBlock({}, {'X', 'X'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(Kinds(), (std::vector<FileOutcome::Kind>{FileOutcome::Kind::kAlreadyPresent,
                                                     FileOutcome::Kind::kAlreadyPresent}));
}

TEST_F(ApplyPendingBlockTest, BlocksAtTheFirstAndTheLastByteAndOfTheLargestCount) {
  SelectFirst(0);
  SetBlock({'0'}, {'<'});
  EXPECT_TRUE(Apply().returned);
  SelectFirst(19);
  SetBlock({'j'}, {'>'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "<123456789abcdefghi>");

  const std::string large = testing::SampleBytes(40000);
  dir_.Write("A.EXE", large);
  std::string patched = large;
  Bytes old_bytes, new_bytes;
  for (std::size_t i = 0; i < 32767; ++i) {
    old_bytes.push_back(static_cast<unsigned char>(large[1000 + i]));
    new_bytes.push_back(static_cast<Int16>(i % 251));
    patched[1000 + i] = static_cast<char>(i % 251);
  }
  SelectFirst(1000);
  SetBlock(old_bytes, new_bytes);
  EXPECT_TRUE(Apply().returned);
  EXPECT_TRUE(dir_.Read("A.EXE") == patched);
  EXPECT_EQ(faults_.Count("read A.EXE 1000 32768"), 1);  // and one byte more, to see the file go on
  EXPECT_EQ(faults_.Count("write A.EXE 1000 32767"), 1);
}

}  // namespace
}  // namespace mendex
