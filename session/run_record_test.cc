#include "session/run_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/memory_system.h"
#include "session/file_digest.h"
#include "testing/fault_system.h"

namespace mendex {
namespace {

const FileIdentity kA{1, 10};
const FileIdentity kB{1, 11};

class RunRecordTest : public ::testing::Test {
 protected:
  // A run of the patch file `digest`, whose notes are kept.
  std::unique_ptr<RunRecord> Run(const std::string& digest) {
    return std::make_unique<RunRecord>(
        system_, [digest] { return digest; },
        [this](const std::string& note) { notes_.push_back(note); });
  }
  bool RecordIsThere() { return system_.Contents(kRecordName).has_value(); }

  MemorySystem system_;
  std::vector<std::string> notes_;
};

TEST_F(RunRecordTest, ARunThatEndsLeavesNothingAndOneCutShortLeavesWhatTheNextRunNeeds) {
  {
    auto run = Run("P");
    run->BeforeFirstWrite(kA, "A.EXE");
    EXPECT_TRUE(RecordIsThere());
    run->Finish(false);  // ended, with every block whole
  }
  EXPECT_FALSE(RecordIsThere());
  {
    auto cut = Run("P");
    cut->BeforeFirstWrite(kA, "A.EXE");
    cut->BeforeFirstWrite(kB, "B.EXE");
  }  // killed
  auto next = Run("P");
  EXPECT_TRUE(next->NamesCutRun(kA));
  EXPECT_TRUE(next->NamesCutRun(kB));
  EXPECT_FALSE(next->NamesOtherPatchFile(kA));
  auto other = Run("Q");
  EXPECT_FALSE(other->NamesCutRun(kA));
  EXPECT_TRUE(other->NamesOtherPatchFile(kA));
  // A run of another patch that ends leaves the cut run's part as it was.
  other->BeforeFirstWrite(kB, "B.EXE");
  other->Finish(true);
  EXPECT_TRUE(Run("P")->NamesCutRun(kA));
  // A run of the same patch that ends early keeps it too; one that completes ends it.
  next->Finish(false);
  EXPECT_TRUE(Run("P")->NamesCutRun(kA));
  Run("P")->Finish(true);
  EXPECT_FALSE(RecordIsThere());
  EXPECT_EQ(notes_, std::vector<std::string>{});
}

TEST_F(RunRecordTest, ARunWhoseBlockWasLeftCutKeepsItsPart) {
  {
    auto run = Run("P");
    run->BeforeFirstWrite(kA, "A.EXE");
    run->LeftBlockCut();
    run->Finish(false);
  }
  EXPECT_TRUE(Run("P")->NamesCutRun(kA));
}

TEST_F(RunRecordTest, ALineThatALossOfPowerCutShortIsNotRead) {
  {
    auto cut = Run("P");
    cut->BeforeFirstWrite(kA, "A.EXE");
  }
  const std::string whole = *system_.Contents(kRecordName);
  // The file line lost its last characters: the run names no file.
  system_.PutFile(kRecordName, whole.substr(0, whole.size() - 3));
  EXPECT_FALSE(Run("P")->NamesCutRun(kA));
  // A line whose check does not hold is not read either.
  std::string changed = whole;
  changed[changed.rfind("file") + 7] ^= 1;
  system_.PutFile(kRecordName, changed);
  EXPECT_FALSE(Run("P")->NamesCutRun(kA));
  system_.PutFile(kRecordName, whole);
  EXPECT_TRUE(Run("P")->NamesCutRun(kA));
  // A record cut before its first run is taken away by the next run that completes.
  system_.PutFile(kRecordName, whole.substr(0, 5));
  Run("P")->Finish(true);
  EXPECT_FALSE(RecordIsThere());
}

TEST_F(RunRecordTest, ANewRunStartsWithOneWrite) {
  // The record's first line, the run's and its first file's go to the disk in one write.
  testing::FaultSystem faults(system_);
  RunRecord run(
      faults, [] { return std::string("P"); },
      [this](const std::string& n) { notes_.push_back(n); });
  run.BeforeFirstWrite(kA, "A.EXE");
  EXPECT_EQ(faults.Count("write MENDEX.JNL"), 1);
  EXPECT_EQ(faults.Count("read MENDEX.JNL"), 0);
  EXPECT_TRUE(Run("P")->NamesCutRun(kA));
  run.BeforeFirstWrite(kB, "B.EXE");
  EXPECT_EQ(faults.Count("write MENDEX.JNL"), 2);
  EXPECT_TRUE(Run("P")->NamesCutRun(kB));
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
    notes_.clear();
    if (c.record_before) {
      RunRecord killed(
          memory, [] { return std::string("Q"); }, [](const std::string&) {});
      killed.BeforeFirstWrite(kB, "B.EXE");
    }
    const std::optional<std::string> before = memory.Contents(kRecordName);
    testing::FaultSystem faults(memory);
    c.plant(faults);
    const bool digest_fails = c.digest_fails;
    RunRecord run(
        faults,
        [digest_fails] {
          if (digest_fails) Fail(kMediaError, "FIX.PAT", "input/output error");
          return std::string("P");
        },
        [this](const std::string& note) { notes_.push_back(note); });
    run.BeforeFirstWrite(kA, "A.EXE");
    run.BeforeFirstWrite(kB, "B.EXE");  // no second try
    run.Finish(true);
    ASSERT_EQ(notes_.size(), 1u);
    EXPECT_NE(notes_[0].find(c.note), std::string::npos) << notes_[0];
    EXPECT_EQ(memory.Contents(kRecordName), before);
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
