#include "engine/apply_block.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/checksum.h"
#include "testing/session_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::EndingOf;
using Bytes = std::vector<Int16>;
using Op = testing::FaultSystem::Op;

const std::string kOriginal = "0123456789abcdefghij";

class ApplyPendingBlockTest : public testing::SessionTest {
 protected:
  ApplyPendingBlockTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
  }

  void SelectFirst(Int32 offset) { SelectFirst(platform_, offset); }
  void SelectFirst(Platform& platform, Int32 offset) {
    session_.SelectedFileCount = 1;
    session_.FirstTargetName = "A.EXE";
    session_.FirstTargetPresent = 1;
    session_.FirstOffset = offset;
    platform.files.OpenBinary(kFirstTargetFile, "A.EXE");
  }

  // A.EXE and, as the second file, `second` (B.EXE, or A.EXE again as a P line may name it).
  void SelectBoth(Int32 first_offset, Int32 second_offset, const std::string& second = "B.EXE") {
    SelectBoth(platform_, first_offset, second_offset, second);
  }
  void SelectBoth(Platform& platform, Int32 first_offset, Int32 second_offset,
                  const std::string& second = "B.EXE") {
    SelectFirst(platform, first_offset);
    session_.SelectedFileCount = 2;
    session_.SecondTargetName = second;
    session_.SecondTargetPresent = 1;
    session_.SecondOffset = second_offset;
    platform.files.OpenBinary(kSecondTargetFile, second);
  }

  // A pending block with these lists, its counts as declared and a matching checksum.
  void SetBlock(const Bytes& match, const Bytes& data, Int16 code = kReportIfPresent,
                Int16 match_required = 1) {
    session_.PendingCommand = "S";
    session_.AlreadyPresentCode = code;
    session_.MatchRequired = match_required;
    Fill(session_.MatchBytes, session_.MatchCount, session_.MatchBytesParsed, match);
    Fill(session_.DataBytes, session_.DataCount, session_.DataBytesParsed, data);
    AddToChecksum(session_, "S1:1:217:");
    session_.DeclaredChecksum = BlockChecksum(session_);
  }

  testing::Ending Apply() {
    const testing::Ending ending = EndingOf([&] { ApplyPendingBlock(session_, platform_); });
    platform_.files.CloseAll();
    platform_.console.Flush();
    return ending;
  }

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
  EXPECT_EQ(system_.output, "");
}

TEST_F(ApplyPendingBlockTest, ClearsTheBlockButKeepsTheSelection) {
  SelectFirst(2);
  SetBlock({'2'}, {'X'});
  session_.DataKind = "D";
  ASSERT_TRUE(Apply().returned);
  EXPECT_EQ(session_.PendingCommand, "");
  EXPECT_EQ(session_.DataKind, "");
  EXPECT_FALSE(session_.MatchBytes.IsAllocated());
  EXPECT_FALSE(session_.DataBytes.IsAllocated());
  for (const long long value :
       {0LL + session_.FirstOffset, 0LL + session_.SecondOffset, 0LL + session_.DataCount,
        0LL + session_.AlreadyPresentCode, 0LL + session_.DeclaredChecksum,
        0LL + session_.MatchCount, 0LL + session_.MatchRequired, 0LL + session_.MatchBytesParsed,
        0LL + session_.DataBytesParsed, 0LL + session_.ChecksumSum}) {
    EXPECT_EQ(value, 0);
  }
  EXPECT_EQ(session_.SelectedFileCount, 1);
  EXPECT_EQ(session_.FirstTargetName, "A.EXE");
  EXPECT_EQ(session_.FirstTargetPresent, 1);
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
    system_.output.clear();
    session_ = PatchSession{};
    SelectFirst(2);
    SetBlock(c.match, c.data);
    session_.MatchBytesParsed =
        static_cast<Int16>(session_.MatchBytesParsed + c.parsed_extra_match);
    session_.DataBytesParsed = static_cast<Int16>(session_.DataBytesParsed + c.parsed_extra_data);
    session_.DeclaredChecksum = static_cast<Int16>(session_.DeclaredChecksum + c.checksum_change);
    EXPECT_EQ(Apply().exit_status, kExitPatchDataError) << c.error;
    EXPECT_EQ(system_.output, testing::ErrorReport(c.error));
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  }
}

TEST_F(ApplyPendingBlockTest, AlreadyPresentBlockIsReportedWith217AndRewrittenSilentlyOtherwise) {
  SelectFirst(2);
  SetBlock({'X', 'Y'}, {'2', kAnyByte});  // the new bytes are what the file holds
  EXPECT_TRUE(Apply().returned);          // the old bytes are not checked: they were replaced
  EXPECT_EQ(system_.output, "This patch is already present in file A.EXE.\n");

  system_.output.clear();
  SelectFirst(2);
  SetBlock({'X', 'Y'}, {'2', '3'}, /*code=*/5);
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(system_.output, "");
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
  EXPECT_EQ(Apply().exit_status, kExitTerminated);
  EXPECT_EQ(system_.output, testing::WrongFileReport("A.EXE"));
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}

TEST_F(ApplyPendingBlockTest, ABlockWithoutNewBytesOnlyChecksTheOldOnes) {
  SelectFirst(2);
  SetBlock({'2', '3'}, {});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(system_.output, "");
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
  EXPECT_EQ(Apply().exit_status, kExitTerminated);
  EXPECT_NE(system_.output.find("The version of B.EXE"), std::string::npos);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE"), kOriginal);
}

TEST_F(ApplyPendingBlockTest, PresentInTheFirstFileOnlyWritesTheSecond) {
  SelectBoth(2, 12);
  SetBlock({'c'}, {'2'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(system_.output, "This patch is already present in file A.EXE.\n");
  EXPECT_EQ(dir_.Read("B.EXE"), "0123456789ab2defghij");
}

TEST_F(ApplyPendingBlockTest, TheSecondFilesOldBytesAreCheckedWhenTheFirstHoldsTheBlock) {
  dir_.Write("B.EXE", "0123456789aXcdefghij");  // another build: 'X', not 'b', at 11
  SelectBoth(2, 11);
  SetBlock({'b'}, {'2'});  // already in A.EXE at 2
  EXPECT_EQ(Apply().exit_status, kExitTerminated);
  EXPECT_NE(system_.output.find("The version of B.EXE that you are trying to patch is not the"),
            std::string::npos)
      << system_.output;
  EXPECT_EQ(dir_.Read("B.EXE"), "0123456789aXcdefghij");
}

TEST_F(ApplyPendingBlockTest, OnlyPresentFilesTakePart) {
  SelectBoth(2, 12);
  session_.FirstTargetPresent = 0;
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
    EXPECT_EQ(Apply().failure, kReadPastEnd) << "offset " << c.offset;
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

TEST_F(ApplyPendingBlockTest, TellsWhatItDidToEachFile) {
  BlockReport report;
  SelectBoth(2, 12);
  SetBlock({'c'}, {'2'});  // already in A.EXE at 2; B.EXE holds 'c' at 12
  EXPECT_TRUE(EndingOf([&] { ApplyPendingBlock(session_, platform_, &report); }).returned);
  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_EQ(report.files[0].name, "A.EXE");
  EXPECT_TRUE(report.files[0].already_present);
  EXPECT_FALSE(report.files[0].written);
  EXPECT_FALSE(report.files[1].already_present);
  EXPECT_TRUE(report.files[1].written);
  EXPECT_EQ(report.refused, -1);
  platform_.files.CloseAll();

  SelectBoth(2, 3);  // B.EXE holds '3', not '2', at 3: it is refused
  SetBlock({'2'}, {'X'});
  EXPECT_EQ(EndingOf([&] { ApplyPendingBlock(session_, platform_, &report); }).exit_status,
            kExitTerminated);
  EXPECT_EQ(report.refused, 1);

  session_ = PatchSession{};  // the run ended with the block still pending
  SelectBoth(2, 19);          // the block reaches past the end of B.EXE
  SetBlock({}, {'X', 'Y'});
  EXPECT_EQ(EndingOf([&] { ApplyPendingBlock(session_, platform_, &report); }).failure,
            kReadPastEnd);
  EXPECT_EQ(report.reading, 1);
  EXPECT_EQ(report.refused, -1);
}

TEST_F(ApplyPendingBlockTest, AFailedWriteIsWrittenBackBeforeItIsPassedOn) {
  for (const int nth : {1, 2, 3}) {  // the runs "X" and "YZ" on A.EXE, then "X" on B.EXE
    SCOPED_TRACE("write " + std::to_string(nth));
    testing::FaultSystem faults(system_);
    faults.FailAt(Op::kWrite, "", ENOSPC, nth);
    Platform platform(faults);
    session_ = PatchSession{};
    SelectBoth(platform, 2, 12);
    SetBlock({}, {'X', kAnyByte, 'Y', 'Z'});
    EXPECT_EQ(EndingOf([&] { ApplyPendingBlock(session_, platform); }).failure, kDiskFull);
    platform.files.CloseAll();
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
    Platform platform(faults);
    session_ = PatchSession{};
    SelectBoth(platform, 2, 12);
    SetBlock({}, {'X', kAnyByte, 'Y', 'Z'});
    EXPECT_EQ(EndingOf([&] { ApplyPendingBlock(session_, platform); }).failure, kDiskFull);
    platform.files.CloseAll();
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
    Platform platform(faults);
    session_ = PatchSession{};
    if (c.two_files) {
      SelectBoth(platform, 2, 12);
    } else {
      SelectFirst(platform, 2);
    }
    SetBlock({}, c.data);
    EXPECT_TRUE(EndingOf([&] { ApplyPendingBlock(session_, platform); }).returned);
    platform.files.CloseAll();
    EXPECT_EQ(held_writes, c.writes);
    EXPECT_EQ(system_.signal_holds, 0);
  }
}

// A record that an earlier run of the patch file `digest` left when it was cut short in A.EXE.
void LeaveRecordOfACutRun(System& system, const std::string& digest) {
  const System::NameStatus a = system.StatusOf("A.EXE");
  RunRecord earlier(
      system, [&] { return digest; }, [](const std::string&) {});
  earlier.BeforeFirstWrite(a.identity, "A.EXE");
}  // killed here: the record is not finished

// The block at 2 turns "2345" into "W3YZ" in two runs, "W" and "YZ", with its old bytes checked.
TEST_F(ApplyPendingBlockTest, ABlockCutShortIsFinishedOnlyWhereTheRecordOfItsRunNamesTheFile) {
  const std::string finished_line =
      "mendex: A.EXE: finished a block that an interrupted run left half written (offset 2)\n";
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
  for (const Record record : {Record::kNone, Record::kThisPatch, Record::kAnotherPatch}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.before + ", record " + std::to_string(static_cast<int>(record)));
      const std::string original = "01" + c.before + "6789abcdefghij";
      dir_.Write("A.EXE", original);
      dir_.Remove(kRecordName);
      if (record != Record::kNone) {
        LeaveRecordOfACutRun(system_, record == Record::kThisPatch ? "this" : "another");
      }
      RunRecord this_run(
          faults_, [] { return std::string("this"); },
          [&](const std::string& note) { system_.errors += "mendex: " + note + "\n"; });
      system_.errors.clear();
      session_ = PatchSession{};
      session_.Record = &this_run;
      SelectFirst(2);
      SetBlock({'2', '3', '4', '5'}, {'W', kAnyByte, 'Y', 'Z'});
      BlockReport report;
      const testing::Ending ending =
          EndingOf([&] { ApplyPendingBlock(session_, platform_, &report); });
      platform_.files.CloseAll();
      if (c.cut && record == Record::kThisPatch) {
        EXPECT_TRUE(ending.returned);
        EXPECT_EQ(dir_.Read("A.EXE"), "01W3YZ6789abcdefghij");
        EXPECT_TRUE(report.files[0].finished);
        EXPECT_EQ(system_.errors, finished_line);
        continue;
      }
      EXPECT_EQ(ending.exit_status, kExitTerminated);
      EXPECT_EQ(dir_.Read("A.EXE"), original);
      EXPECT_EQ(system_.errors, c.cut && record == Record::kAnotherPatch
                                    ? "mendex: A.EXE: the record of an interrupted run of "
                                      "another patch file names it; that run finishes nothing "
                                      "here\n"
                                    : "");
    }
  }
}

TEST_F(ApplyPendingBlockTest, OnlyABlockThatChecksItsOldBytesCanTellItIsCutShort) {
  LeaveRecordOfACutRun(system_, "this");
  RunRecord this_run(
      faults_, [] { return std::string("this"); }, [](const std::string&) {});
  // Old bytes fewer than the new ones: only the old ones can tell.
  dir_.Write("A.EXE", "01W3456789abcdefghij");
  session_.Record = &this_run;
  SelectFirst(2);
  SetBlock({'2'}, {'W', 'X'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01WX456789abcdefghij");
  EXPECT_NE(system_.errors.find("finished a block"), std::string::npos);
  // Old bytes not checked (MatchRequired 0): written as ever, finished or not.
  dir_.Write("A.EXE", "01W3456789abcdefghij");
  system_.errors.clear();
  session_ = PatchSession{};
  session_.Record = &this_run;
  SelectFirst(2);
  SetBlock({'2', '3'}, {'W', 'Y'}, kReportIfPresent, 0);
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01WY456789abcdefghij");
  EXPECT_EQ(system_.errors, "");
}

TEST_F(ApplyPendingBlockTest, ReadsEachFileOnceThenWritesEachRunOfNewBytesOnce) {
  SelectBoth(2, 2);
  SetBlock({'2', '3', '4', '5'}, {'W', kAnyByte, 'Y', 'Z'});
  EXPECT_TRUE(Apply().returned);
  EXPECT_EQ(dir_.Read("A.EXE"), "01W3YZ6789abcdefghij");
  EXPECT_EQ(dir_.Read("B.EXE"), "01W3YZ6789abcdefghij");
  const std::vector<std::string> block(faults_.log.end() - 10, faults_.log.end() - 4);
  EXPECT_EQ(block,
            (std::vector<std::string>{"read A.EXE 2 5", "read B.EXE 2 5", "write A.EXE 2 1",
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
  EXPECT_EQ(system_.output,
            "This patch is already present in file A.EXE.\n"
            "This patch is already present in file A.EXE.\n");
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
