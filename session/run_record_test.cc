#include "session/run_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/memory_system.h"
#include "platform/failure.h"
#include "session/file_digest.h"
#include "testing/fault_system.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using OtherRun = RunRecord::OtherRun;

// What a run's end asks of the files it settles: each made durable, as it is here.
const auto kDurable = [](const FileIdentity&) { return true; };

class RunRecordTest : public ::testing::Test {
 protected:
  RunRecordTest() {
    system_.PutFile("A.EXE", testing::SampleBytes(3000, 1));
    system_.PutFile("B.EXE", testing::SampleBytes(3000, 2));
    a_ = Open("A.EXE");
    b_ = Open("B.EXE");
  }

  Files::OpenedFile Open(const std::string& name) {
    return system_.OpenFile(name, Files::Access::kReadWrite, Files::Scope::kInsideFolder);
  }
  // A run of the patch file whose bytes have the digest `digest`: FIX.PAT for P, OTHER.PAT
  // for any other; its notes are kept.
  std::unique_ptr<RunRecord> Run(const std::string& digest, Files* system = nullptr) {
    auto run = std::make_unique<RunRecord>(
        system != nullptr ? *system : system_, PatchFileOfRun{[digest] { return digest; }, {}, {}},
        [this](const std::string& note) { notes_.push_back(note); });
    if (digest == "P") {
      run->NamePatchFile("FIX.PAT", {9, 9});
    } else {
      run->NamePatchFile("OTHER.PAT", {9, 8});
    }
    return run;
  }
  void Writes(RunRecord& run, const Files::OpenedFile& file, const std::string& name,
              Files* of = nullptr) {
    Files& system = of != nullptr ? *of : system_;
    run.BeforeFirstWrite(file.handle, file.identity, name, system.FileSize(file.handle));
  }
  bool RecordIsThere() { return system_.Contents(kRecordName).has_value(); }

  MemorySystem system_;
  Files::OpenedFile a_;
  Files::OpenedFile b_;
  std::vector<std::string> notes_;
};

TEST_F(RunRecordTest, OnlyAnEarlierRunThatDidNotEndIsEvidenceAndOnlyForItsPatchFile) {
  {
    auto run = Run("P");
    Writes(*run, a_, "A.EXE");
    EXPECT_TRUE(RecordIsThere());
    // The run's own part proves nothing of what the file held before it wrote there.
    EXPECT_TRUE(run->CutRunsOn(a_.identity).empty());
    run->Finish(false);  // ended, with every block whole
  }
  EXPECT_FALSE(RecordIsThere());
  {
    auto cut = Run("P");
    Writes(*cut, a_, "A.EXE");
    Writes(*cut, b_, "B.EXE");
  }  // killed
  auto next = Run("P");
  ASSERT_EQ(next->CutRunsOn(a_.identity).size(), 1u);
  const FileBefore before = next->CutRunsOn(a_.identity)[0];
  EXPECT_EQ(before.size, 3000);
  EXPECT_EQ(before.name, "A.EXE");
  ASSERT_EQ(before.sample.size(), 1u);  // a small file is kept whole
  EXPECT_EQ(before.sample[0].bytes, testing::SampleBytes(3000, 1));
  EXPECT_EQ(next->OtherRunOn(a_.identity, [] { return 3000; }), OtherRun::kNone);
  auto other = Run("Q");
  EXPECT_TRUE(other->CutRunsOn(a_.identity).empty());
  EXPECT_EQ(other->OtherRunOn(a_.identity, [] { return 3000; }), OtherRun::kOtherPatchFile);
  // No run changes a file's length: one of another length is no longer the cut run's.
  EXPECT_EQ(other->OtherRunOn(a_.identity, [] { return 2999; }), OtherRun::kNone);
  // The patch file of that name, or that file, changed since, is told as such.
  auto changed = Run("Q");
  changed->NamePatchFile("FIX.PAT", {9, 7});
  EXPECT_EQ(changed->OtherRunOn(a_.identity, [] { return 3000; }), OtherRun::kPatchFileChanged);
  changed->NamePatchFile("fix.pat", {9, 9});
  EXPECT_EQ(changed->OtherRunOn(a_.identity, [] { return 3000; }), OtherRun::kPatchFileChanged);
  // A run of another patch that ends leaves the cut run's part as it was.
  Writes(*other, b_, "B.EXE");
  other->Finish(true, {{a_.identity, "A.EXE"}, {b_.identity, "B.EXE"}}, kDurable);
  EXPECT_EQ(Run("P")->CutRunsOn(a_.identity).size(), 1u);
  // A run of the same patch that ends early keeps it too.
  next->Finish(false);
  EXPECT_EQ(Run("P")->CutRunsOn(a_.identity).size(), 1u);
  // One that completes without one of the files settles only the file it saw.
  Run("P")->Finish(true, {{b_.identity, "B.EXE"}}, kDurable);
  EXPECT_EQ(Run("P")->CutRunsOn(a_.identity).size(), 1u);
  EXPECT_TRUE(Run("P")->CutRunsOn(b_.identity).empty());
  Run("P")->Finish(true, {{a_.identity, "A.EXE"}}, kDurable);
  EXPECT_FALSE(RecordIsThere());
  EXPECT_EQ(notes_, std::vector<std::string>{});
}

TEST_F(RunRecordTest, ARecordThatCannotBeRemovedIsLeftWithNoPartOpen) {
  {
    auto cut = Run("P");
    Writes(*cut, a_, "A.EXE");
  }
  // The run that finishes the job cannot remove the record (a folder closed to writing): what it
  // settled is added instead, so that no part of it is taken for a cut run's.
  testing::FaultSystem faults(system_);
  faults.FailAt(testing::FaultSystem::Op::kDelete, kRecordName, EACCES, 0);
  auto finishing = Run("P", &faults);
  Writes(*finishing, a_, "A.EXE");
  finishing->Finish(true, {{a_.identity, "A.EXE"}}, kDurable);
  ASSERT_TRUE(RecordIsThere());
  EXPECT_TRUE(Run("P")->CutRunsOn(a_.identity).empty());
  EXPECT_EQ(Run("Q")->OtherRunOn(a_.identity, [] { return 3000; }), OtherRun::kNone);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_NE(notes_[0].find("cannot be removed"), std::string::npos);
  Run("P")->Finish(true);  // and the next run that can, removes it
  EXPECT_FALSE(RecordIsThere());
}

TEST_F(RunRecordTest, ARunWhoseBlockWasLeftCutKeepsItsPart) {
  {
    auto run = Run("P");
    Writes(*run, a_, "A.EXE");
    run->LeftBlockCut();
    run->Finish(false);
  }
  EXPECT_EQ(Run("P")->CutRunsOn(a_.identity).size(), 1u);
}

TEST_F(RunRecordTest, ALineThatALossOfPowerCutShortIsNotRead) {
  {
    auto cut = Run("P");
    Writes(*cut, a_, "A.EXE");
  }
  const std::string whole = *system_.Contents(kRecordName);
  // The file line lost its last characters: the run names no file.
  system_.PutFile(kRecordName, whole.substr(0, whole.size() - 3));
  EXPECT_TRUE(Run("P")->CutRunsOn(a_.identity).empty());
  // A line whose check does not hold is not read either.
  std::string changed = whole;
  changed[changed.rfind("found") + 7] ^= 1;
  system_.PutFile(kRecordName, changed);
  EXPECT_TRUE(Run("P")->CutRunsOn(a_.identity).empty());
  system_.PutFile(kRecordName, whole);
  EXPECT_EQ(Run("P")->CutRunsOn(a_.identity).size(), 1u);
  // A record cut before its first run is taken away by the next run that completes.
  system_.PutFile(kRecordName, whole.substr(0, 5));
  Run("P")->Finish(true);
  EXPECT_FALSE(RecordIsThere());
}

TEST_F(RunRecordTest, ALineWhoseCheckHoldsButWhoseFieldsDoNotReadProvesNothing) {
  {
    auto cut = Run("P");
    Writes(*cut, a_, "A.EXE");
  }
  // A "found" line remade with an offset that is no number, its check made to hold.
  std::string record = *system_.Contents(kRecordName);
  const std::size_t found = record.find("found ");
  const std::size_t end = record.find('\n', found);
  std::string line = record.substr(found, end - found);
  line = line.substr(0, line.size() - 9);  // without its check
  line.replace(line.find(" 0:"), 3, " x:");
  FileDigest digest;
  digest.Add(line);
  record.replace(found, end - found, line + " " + digest.Hex().substr(0, 8));
  system_.PutFile(kRecordName, record);
  EXPECT_TRUE(Run("P")->CutRunsOn(a_.identity).size() <= 1u);  // and no crash
  for (const FileBefore& before : Run("P")->CutRunsOn(a_.identity)) {
    EXPECT_EQ(before.size, -1);  // proves nothing
  }
}

TEST_F(RunRecordTest, OnlyAFileTheProgramMadeForItsUserIsARecord) {
  {
    auto cut = Run("P");
    Writes(*cut, a_, "A.EXE");
  }
  const std::string record = *system_.Contents(kRecordName);
  const struct {
    const char* what;
    std::string bytes;
    bool is_users;
    std::uint64_t links;
    std::uint32_t permissions;
  } cases[] = {
      {"another user's", record, false, 1, 0600},
      {"a second name of another file", record, true, 2, 0600},
      {"open to others", record, true, 1, 0644},
      {"without its first line", record.substr(record.find('\n') + 1), true, 1, 0600},
      {"a text of the user's", "notes\n", true, 1, 0600},
      {"longer than any record",
       record + std::string(static_cast<std::size_t>(kLongestRecord), 'x'), true, 1, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    system_.PutFile(kRecordName, c.bytes);
    Files::NameStatus facts;
    facts.is_users = c.is_users;
    facts.links = c.links;
    facts.permissions = c.permissions;
    system_.SetNameFacts(kRecordName, facts);
    notes_.clear();
    auto run = Run("P");
    EXPECT_TRUE(run->CutRunsOn(a_.identity).empty());
    Writes(*run, b_, "B.EXE");
    run->Finish(true, {{a_.identity, "A.EXE"}, {b_.identity, "B.EXE"}}, kDurable);
    // Never written, never removed; said once.
    EXPECT_EQ(system_.Contents(kRecordName), c.bytes);
    ASSERT_EQ(notes_.size(), 1u);
    EXPECT_NE(notes_[0].find("no record of mendex's"), std::string::npos) << notes_[0];
  }
}

TEST_F(RunRecordTest, ANewRunStartsWithOneWrite) {
  // The record's first line, the run's and its first file's go to the disk in one write.
  testing::FaultSystem faults(system_);
  auto run = Run("P", &faults);
  Writes(*run, a_, "A.EXE");
  EXPECT_EQ(faults.Count("write MENDEX.JNL"), 1);
  EXPECT_EQ(faults.Count("read MENDEX.JNL"), 0);
  EXPECT_EQ(Run("P")->CutRunsOn(a_.identity).size(), 1u);
  Writes(*run, b_, "B.EXE");
  EXPECT_EQ(faults.Count("write MENDEX.JNL"), 2);
  EXPECT_EQ(Run("P")->CutRunsOn(b_.identity).size(), 1u);
  EXPECT_EQ(notes_, std::vector<std::string>{});
}

TEST_F(RunRecordTest, ARunWhoseRecordCannotStartLeavesTheFolderAsItFoundIt) {
  // A record the run made goes again when the run cannot be put on it; one that was there stays
  // as it was. Either way the note is told once, and the run goes on without a record.
  const struct {
    const char* what;
    bool record_before;
    std::function<void(testing::FaultSystem&)> plant;
    bool digest_fails;
    const char* note;
  } cases[] = {
      {"the first write fails", false,
       [](testing::FaultSystem& f) {
         f.FailAt(testing::FaultSystem::Op::kWrite, kRecordName, ENOSPC);
       },
       false, "no record of this run can be kept"},
      {"the first write is cut short", false,
       [](testing::FaultSystem& f) { f.FailWriteAfter(kRecordName, 7, ENOSPC); }, false,
       "no record of this run can be kept"},
      {"the patch file cannot be read", false, [](testing::FaultSystem&) {}, true,
       "cannot be read for its digest"},
      {"a write to the record there fails", true,
       [](testing::FaultSystem& f) {
         f.FailAt(testing::FaultSystem::Op::kWrite, kRecordName, ENOSPC);
       },
       false, "no record of this run can be kept"},
      {"the patch file of a run there cannot be read", true, [](testing::FaultSystem&) {}, true,
       "cannot be read for its digest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySystem memory;
    memory.PutFile("A.EXE", "a");
    memory.PutFile("B.EXE", "b");
    const auto a = memory.OpenFile("A.EXE", Files::Access::kReadWrite, Files::Scope::kAnyPath);
    const auto b = memory.OpenFile("B.EXE", Files::Access::kReadWrite, Files::Scope::kAnyPath);
    notes_.clear();
    if (c.record_before) Writes(*Run("Q", &memory), b, "B.EXE", &memory);
    const std::optional<std::string> before = memory.Contents(kRecordName);
    testing::FaultSystem faults(memory);
    c.plant(faults);
    const bool digest_fails = c.digest_fails;
    RunRecord run(faults,
                  PatchFileOfRun{[digest_fails] {
                                   if (digest_fails)
                                     Fail(kMediaError, "FIX.PAT", "input/output error");
                                   return std::string("P");
                                 },
                                 "FIX.PAT",
                                 {9, 9}},
                  [this](const std::string& note) { notes_.push_back(note); });
    Writes(run, a, "A.EXE", &memory);
    Writes(run, b, "B.EXE", &memory);  // no second try
    run.Finish(true);
    ASSERT_EQ(notes_.size(), 1u);
    EXPECT_NE(notes_[0].find(c.note), std::string::npos) << notes_[0];
    EXPECT_EQ(memory.Contents(kRecordName), before);
  }
}

TEST(StillHoldsTest, TheFileAsItWasOutsideTheBlocksAndNothingElse) {
  // A file of 3000 bytes, kept whole, with blocks at 100 (10 bytes) and 2000 (4 bytes); and one
  // of 1 MiB, of which four pieces are kept.
  for (const std::int64_t size : {std::int64_t{3000}, std::int64_t{1} << 20}) {
    SCOPED_TRACE(size);
    const std::string original = testing::SampleBytes(static_cast<std::size_t>(size), 3);
    FileBefore before{{1, 1}, "A.EXE", size, {}};
    for (const FilePlace& place : SamplePlaces(size)) {
      before.sample.push_back(
          {place.offset, original.substr(static_cast<std::size_t>(place.offset),
                                         static_cast<std::size_t>(place.length))});
    }
    const std::vector<FilePlace> blocks = {{100, 10}, {2000, 4}};
    const struct {
      const char* what;
      std::int64_t at;  // the byte changed; -1 for none
      std::int64_t size;
      bool holds;
    } cases[] = {
        {"as it was", -1, size, true},
        {"a byte of a block changed", 109, size, true},
        {"the last byte of a block's", 2003, size, true},
        {"the byte before a block", 99, size, false},
        {"the byte after a block", 110, size, false},
        {"the first byte", 0, size, false},
        {"the last byte", size - 1, size, false},
        {"shorter", -1, size - 1, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      MemorySystem memory;
      std::string now = original.substr(0, static_cast<std::size_t>(c.size));
      if (c.at >= 0) now[static_cast<std::size_t>(c.at)] ^= 0x20;
      memory.PutFile("A.EXE", now);
      const auto file = memory.OpenFile("A.EXE", Files::Access::kRead, Files::Scope::kAnyPath);
      EXPECT_EQ(StillHolds(memory, file.handle, before, c.size, blocks), c.holds);
    }
  }
}

TEST(FileDigestTest, EveryByteAndTheLengthCount) {
  auto digest = [](const std::vector<std::string>& pieces) {
    FileDigest d;
    for (const std::string& piece : pieces) d.Add(piece);
    return d.Hex();
  };
  const std::string text(1000, 'x');
  EXPECT_EQ(digest({text}), digest({text.substr(0, 7), text.substr(7, 500), text.substr(507)}));
  EXPECT_EQ(digest({text}).size(), 32u);
  std::string changed = text;
  for (const std::size_t at : {0u, 31u, 32u, 999u}) {
    changed[at] = 'y';
    EXPECT_NE(digest({changed}), digest({text})) << at;
    changed[at] = 'x';
  }
  EXPECT_NE(digest({text + std::string(1, '\0')}), digest({text}));
  EXPECT_NE(digest({""}), digest({std::string(1, '\0')}));
}

}  // namespace
}  // namespace mendex
