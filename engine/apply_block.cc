#include "engine/apply_block.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/checksum.h"
#include "engine/cut_block.h"
#include "platform/failure.h"
#include "platform/held_signals.h"

namespace mendex {
namespace {

using Kind = FileOutcome::Kind;

// A selected target file that is present and so takes part in the block.
struct BlockTarget {
  FileNumber file_number = kFirstTargetFile;
  const std::string* name = nullptr;
  Int32 offset = 0;
  // What the file holds from the offset on, as far as the block's tests look: read once, when
  // a test first needs it, so that the reads come in the order the tests make them, into
  // storage of the session's that every block reuses.
  std::string* bytes = nullptr;
  bool read = false;
  bool already_present = false;
  bool cut = false;  // holds this very block, cut short by an earlier run
};

// The one or two files that take part in a block, held without an allocation.
class BlockTargets {
 public:
  void Add(FileNumber file_number, const std::string& name, Int32 offset, std::string& bytes) {
    BlockTarget& target = targets_[size_++];
    target = BlockTarget{};
    target.file_number = file_number;
    target.name = &name;
    target.offset = offset;
    target.bytes = &bytes;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  BlockTarget& operator[](std::size_t t) { return targets_[t]; }
  const BlockTarget& operator[](std::size_t t) const { return targets_[t]; }
  BlockTarget* begin() { return targets_; }
  BlockTarget* end() { return targets_ + size_; }
  const BlockTarget* begin() const { return targets_; }
  const BlockTarget* end() const { return targets_ + size_; }

 private:
  BlockTarget targets_[2];
  std::size_t size_ = 0;
};

// Everything one block application works with.
struct Application {
  PatchSession& session;
  const Block& block;
  RunFiles& files;
  BlockTargets targets;
  // What the transcript has been told of the files so far: those found already present, in
  // the order they are written or reported.
  FileOutcomes reported;
};

BlockTargets TargetsTakingPart(PatchSession& session) {
  BlockTargets targets;
  const Block& block = session.PendingBlock;
  if (session.FirstTargetPresent) {
    targets.Add(kFirstTargetFile, session.FirstTargetName, block.FirstOffset,
                session.BlockBytesRead[0]);
  }
  if (session.SelectedFileCount == 2 && session.SecondTargetPresent) {
    targets.Add(kSecondTargetFile, session.SecondTargetName, block.SecondOffset,
                session.BlockBytesRead[1]);
  }
  return targets;
}

void CheckBlock(const PatchSession& session) {
  const Block& block = session.PendingBlock;
  if (block.MatchCount == 0 && block.DataCount == 0) {
    RaisePatchDataError(session, kNoBlockBytes);
  }
  if (block.MatchBytesParsed != block.MatchCount) {
    RaisePatchDataError(session, kMatchCountMismatch);
  }
  if (block.DataBytesParsed != block.DataCount) RaisePatchDataError(session, kDataCountMismatch);
  if (BlockChecksum(block) != block.DeclaredChecksum) {
    RunEnd end = PatchDataErrorEnd(session, kChecksumMismatch);
    end.declared = block.DeclaredChecksum;
    end.given = BlockChecksum(block);
    EndRun(std::move(end));
  }
}

FileOutcome OutcomeOf(const BlockTarget& target, Kind kind) {
  return FileOutcome{*target.name, target.offset, kind};
}

// The block's outcome with `files`.
BlockOutcome BlockOutcomeWith(const Block& block, FileOutcomes files) {
  return {block.LineNumber, block.DataCount != 0 ? block.DataCount : block.MatchCount,
          std::move(files)};
}

// Where the old bytes of `block` differ from `bytes`, those a file holds from the block's
// offset on: the first kMostDifferences into `end`, and how many in all.
void TellDifferences(const Block& block, const std::string& bytes, Int32 offset, RunEnd& end) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(block.MatchCount); ++i) {
    const Int16 expected = block.MatchBytes.begin()[i];
    const int held = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : -1;
    if (expected == kAnyByte || held == expected) continue;
    if (++end.difference_count <= kMostDifferences) {
      end.differences.push_back({offset + static_cast<std::int64_t>(i), expected, held});
    }
  }
}

// Ends the run at `target`, which the block refuses as not the expected build.
[[noreturn]] void RefuseAt(const Application& apply, const BlockTarget& target,
                           const std::string& bytes, FileOutcome::CutBy cut_by) {
  RunEnd end;
  end.kind = RunEnd::Kind::kRefusal;
  end.refusal = Refusal::kNotTheExpectedBuild;
  end.line = apply.block.LineNumber;
  end.file = *target.name;
  TellDifferences(apply.block, bytes, target.offset, end);
  FileOutcome refused = OutcomeOf(target, Kind::kRefused);
  refused.cut_by = cut_by;
  end.block = BlockOutcomeWith(apply.block, {std::move(refused)});
  EndRun(std::move(end));
}

// Ends the run at `target`, after the files reported so far: by `kind`, with what `end` says.
[[noreturn]] void EndAt(const Application& apply, const BlockTarget& target, RunEnd end) {
  end.line = apply.session.CurrentLineNumber;  // a failure that names no file is the line's
  FileOutcomes files = apply.reported;
  files.push_back(OutcomeOf(target, Kind::kFailed));
  end.block = BlockOutcomeWith(apply.block, std::move(files));
  EndRun(std::move(end));
}

// Ends the run with `failure` of the system, met at `target`.
[[noreturn]] void FailAt(const Application& apply, const BlockTarget& target,
                         const PlatformFailure& failure) {
  RunEnd end;
  end.kind = RunEnd::Kind::kPlatformFailure;
  end.number = failure.number;
  end.file = failure.file;
  end.text = failure.reason;
  EndAt(apply, target, std::move(end));
}

// Ends the run where the block reaches past the end of `target`: a byte its tests look at is
// beyond it.
[[noreturn]] void PastTheEndOf(const Application& apply, const BlockTarget& target) {
  RunEnd end;
  end.kind = RunEnd::Kind::kPastTheEnd;
  end.number = kReadPastEnd;
  end.file = *target.name;
  EndAt(apply, target, std::move(end));
}

// What the target holds from its offset on, as far as the block's tests look: every byte they
// can need, read in one read the first time. A file that ends before the offset holds none.
const std::string& BytesOf(Application& apply, BlockTarget& target) {
  if (!target.read) {
    FileTable& table = apply.files.table();
    table.SetPosition(target.file_number, target.offset);
    try {
      table.Read(target.file_number, std::max(apply.block.DataCount, apply.block.MatchCount),
                 *target.bytes);
    } catch (const PlatformFailure& failure) {
      if (failure.number != kReadPastEnd) throw;
      PastTheEndOf(apply, target);  // not one byte from the offset on
    }
    target.read = true;
  }
  return *target.bytes;
}

// True when every compared new byte is already in the file.
bool HoldsNewBytes(Application& apply, BlockTarget& target) {
  const std::string& bytes = BytesOf(apply, target);
  const Block& block = apply.block;
  // The look at every byte would meet the file's end at a byte beyond it.
  if (bytes.size() < static_cast<std::size_t>(block.DataCount)) PastTheEndOf(apply, target);
  const Int16* const wanted = block.DataBytes.begin();
  for (std::size_t i = 0; i < static_cast<std::size_t>(block.DataCount); ++i) {
    if (wanted[i] != kAnyByte && wanted[i] != static_cast<unsigned char>(bytes[i])) return false;
  }
  return true;
}

// Where its old bytes differ: whether the file holds this very block cut short by an interrupted
// run of this patch file, one that the record proves (session/run_files.h), so that it is
// finished. Only a block that checks its old bytes can tell. A file in any other state is another
// build; so is one that a run of some other patch file may have left so (`cut_by`).
bool FinishesCutBlock(Application& apply, const BlockTarget& target, const std::string& bytes,
                      FileOutcome::CutBy& cut_by) {
  const Block& block = apply.block;
  if (block.MatchRequired != 1 || block.DataCount == 0) return false;
  if (!HoldsBlockCutShort(block.MatchBytes.begin(), block.MatchCount, block.DataBytes.begin(),
                          block.DataCount, bytes, target.offset)) {
    return false;
  }
  const BlockPlace place{{target.offset, std::max(block.DataCount, block.MatchCount)},
                         block.LineNumber};
  if (apply.files.RecordProvesCut(target.file_number, place)) return true;
  const FileNumber number = target.file_number;
  FileTable& table = apply.files.table();
  switch (apply.files.record().OtherRunOn(
      table.Identity(number), [&] { return static_cast<std::int64_t>(table.Length(number)); })) {
    case RunRecord::OtherRun::kNone:
      break;
    case RunRecord::OtherRun::kOtherPatchFile:
      cut_by = FileOutcome::CutBy::kAnotherPatchFile;
      break;
    case RunRecord::OtherRun::kPatchFileChanged:
      cut_by = FileOutcome::CutBy::kThisPatchFileChanged;
      break;
  }
  return false;
}

// The old-byte check of one file. Where an old byte differs, the file either holds this very
// block cut short, which is then written whole (true), or is not the expected one: refused
// when the block requires its old bytes (MatchRequired 1), else written anyway.
bool CheckOldBytes(Application& apply, BlockTarget& target) {
  const std::string& bytes = BytesOf(apply, target);
  const Block& block = apply.block;
  const Int16* expected_bytes = block.MatchBytes.begin();
  // The bytes the file holds are compared up to its end; a byte expected beyond it then fails.
  const auto compared = std::min(static_cast<std::size_t>(block.MatchCount), bytes.size());
  for (std::size_t i = 0; i < compared; ++i) {
    const Int16 expected = expected_bytes[i];
    if (static_cast<unsigned char>(bytes[i]) == expected || expected == kAnyByte) continue;
    FileOutcome::CutBy cut_by = FileOutcome::CutBy::kNoOtherRun;
    if (FinishesCutBlock(apply, target, bytes, cut_by)) return true;
    if (block.MatchRequired == 1) RefuseAt(apply, target, bytes, cut_by);
  }
  if (compared < static_cast<std::size_t>(block.MatchCount)) PastTheEndOf(apply, target);
  return false;
}

// Writes the new bytes, as they are written, into BlockBytesWritten (AnyByte as a 0, which no
// run writes), and tells where the last of them lands in a file, from the offset: 0 for none.
// A new byte that is neither a byte value nor AnyByte cannot be written; finding it before the
// first write keeps a block from being half written.
Int32 PrepareNewBytes(PatchSession& session) {
  std::string& written = session.BlockBytesWritten;
  const Block& block = session.PendingBlock;
  written.resize(static_cast<std::size_t>(block.DataCount));
  Int32 reached = 0;
  Int32 at = 0;
  for (const Int16 value : block.DataBytes) {
    if (value < 0 || value > kAnyByte) Fail(kInvalidArgument);
    written[static_cast<std::size_t>(at++)] = static_cast<char>(value);
    if (value != kAnyByte) reached = at;
  }
  return reached;
}

// A run of new bytes between AnyByte gaps: DataBytes from `first` (from 1) on, `length` of them.
struct Run {
  int first;
  int length;
};

// The run that starts at or after DataBytes(`from`), if any.
std::optional<Run> NextRun(const Block& block, int from) {
  const Int16* const data = block.DataBytes.begin();  // data[i - 1] is DataBytes(i)
  while (from <= block.DataCount && data[from - 1] == kAnyByte) ++from;
  if (from > block.DataCount) return std::nullopt;
  int end = from;
  while (end <= block.DataCount && data[end - 1] != kAnyByte) ++end;
  return Run{from, end - from};
}

// Writes `run` of `bytes` (the new ones, or the old ones the target held) into `target`.
void WriteRun(FileTable& table, const BlockTarget& target, const Run& run, std::string_view bytes) {
  table.SetPosition(target.file_number, target.offset + (run.first - 1));
  table.Write(target.file_number, bytes.substr(static_cast<std::size_t>(run.first - 1),
                                               static_cast<std::size_t>(run.length)));
}

bool ReportedAsPresent(const Block& block, const BlockTarget& target) {
  return target.already_present && block.AlreadyPresentCode == kReportIfPresent;
}

// Puts back the old bytes of `run` in `target` that the file still holds: none beyond the end
// it has now, so that the write-back extends no file either (and the bytes of a run that lay
// beyond the end of a file another program cut short are no part of it).
void WriteBackRun(FileTable& table, const BlockTarget& target, const Run& run) {
  const std::int64_t first = target.offset + run.first - 1;
  const std::int64_t length = table.Length(target.file_number);
  if (length <= first) return;
  Run held = run;
  held.length = static_cast<int>(std::min<std::int64_t>(run.length, length - first));
  WriteRun(table, target, held, *target.bytes);
}

// Puts back the old bytes of every run of the targets before `failed_target`, and of the runs
// of `failed_target` up to the one that starts at `failed_run` (which may have been written in
// part), the last first, as far as the files let it. Tells whether every byte went back.
bool WriteBack(Application& apply, std::size_t failed_target, int failed_run) {
  bool whole = true;
  FileTable& table = apply.files.table();
  for (std::size_t t = failed_target + 1; t-- > 0;) {
    const BlockTarget& target = apply.targets[t];
    if (ReportedAsPresent(apply.block, target)) continue;
    std::vector<Run> runs;  // only on the way out of a failed block
    for (std::optional<Run> run = NextRun(apply.block, 1); run;
         run = NextRun(apply.block, run->first + run->length)) {
      if (t == failed_target && run->first > failed_run) break;
      runs.push_back(*run);
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      try {
        WriteBackRun(table, target, *run);
      } catch (const PlatformFailure&) {
        whole = false;  // the first failure is the one reported; the other runs still go back
      }
    }
  }
  return whole;
}

// Writes the runs of the new bytes into `target`; `first` follows the run being written. No
// run reaches past the end the file has then: a run after the first (a block with gaps) is
// checked against the file's end just before it is written, and the file is checked after the
// last to reach still as far as it did before, so that a file another program shortened
// meanwhile, which a write would have extended, ends the block (62) and is put back.
void WriteTarget(Application& apply, const BlockTarget& target, int& first) {
  FileTable& table = apply.files.table();
  const std::int64_t known_end = table.KnownEnd(target.file_number);
  std::int64_t end = 0;
  for (std::optional<Run> run = NextRun(apply.block, 1); run;
       run = NextRun(apply.block, run->first + run->length)) {
    end = target.offset + run->first - 1 + run->length;
    if (first != 0) table.RequireReaches(target.file_number, end);
    first = run->first;
    WriteRun(table, target, *run, apply.session.BlockBytesWritten);
  }
  table.RequireNotShortened(target.file_number, end, known_end);
}

// Each target is reported as already present or written, in order. The signals that interrupt
// a run are held from the first write to the last (and the write-back): a signal that comes
// meanwhile ends the run only once the block is whole. `reached` is where the last new byte
// lands, from the offset.
void WriteBlock(Application& apply, Int32 reached) {
  FileTable& table = apply.files.table();
  std::size_t t = 0;
  try {
    // A file that another program has shortened since its bytes were read would be extended
    // by the write: it fails as the read would have, before anything is written.
    for (; t < apply.targets.size(); ++t) {
      const BlockTarget& target = apply.targets[t];
      if (!ReportedAsPresent(apply.block, target) && reached > 0) {
        table.RequireLength(target.file_number, target.offset + reached);
      }
    }
  } catch (const PlatformFailure& failure) {
    FailAt(apply, apply.targets[t], failure);
  }
  const HeldSignals held(apply.files.signals());  // to the end of the write-back, if there is one
  int first = 0;                                  // the first byte of the run being written
  try {
    for (t = 0; t < apply.targets.size(); ++t) {
      const BlockTarget& target = apply.targets[t];
      if (ReportedAsPresent(apply.block, target)) {
        apply.reported.push_back(OutcomeOf(target, Kind::kAlreadyPresent));
        continue;
      }
      first = 0;
      WriteTarget(apply, target, first);
    }
  } catch (...) {
    if (!WriteBack(apply, t, first)) apply.files.record().LeftBlockCut();
    try {
      throw;
    } catch (const PlatformFailure& failure) {
      FailAt(apply, apply.targets[t], failure);
    }
  }
}

// Fails where a target no longer holds, from its offset on, the bytes its tests read: another
// run may have changed them before this one held the folder.
void RequireBytesAsRead(Application& apply) {
  FileTable& table = apply.files.table();
  std::string now;
  for (const BlockTarget& target : apply.targets) {
    if (target.already_present || !target.read) continue;
    table.ReadThrough(target.file_number, target.offset, target.bytes->size(), now);
    if (now != *target.bytes) {
      Fail(kAccessDenied, *target.name, "another program changed it while this run checked it");
    }
  }
}

// Before the first write of each file the block changes: the folder is held (the run's first
// write reads its bytes again once it is), the file is checked to be free of another patch
// file's interrupted run, copied (with -b), and named on the record. Nothing is done of a file
// the block leaves as it is.
void PrepareFirstWrites(Application& apply) {
  const bool writes =
      std::any_of(apply.targets.begin(), apply.targets.end(),
                  [](const BlockTarget& target) { return !target.already_present; });
  if (!writes) return;
  if (apply.files.BeginsWriting(apply.session)) RequireBytesAsRead(apply);
  for (const BlockTarget& target : apply.targets) {
    if (!target.already_present) apply.files.BeforeFirstChange(target.file_number, *target.name);
  }
}

// The tests of every target, before anything is written: the new bytes, then the old ones.
// `checking` follows the target being read, for a failure to name.
void TestTargets(Application& apply, std::size_t& checking) {
  if (apply.block.DataCount != 0) {
    for (checking = 0; checking < apply.targets.size(); ++checking) {
      apply.targets[checking].already_present = HoldsNewBytes(apply, apply.targets[checking]);
    }
  }
  if (apply.block.MatchCount != 0) {
    for (checking = 0; checking < apply.targets.size(); ++checking) {
      BlockTarget& target = apply.targets[checking];
      if (!target.already_present) target.cut = CheckOldBytes(apply, target);
    }
  }
}

// What the block did to `target`, which took part in it.
Kind DoneTo(const Block& block, const BlockTarget& target, Int32 reached) {
  return block.DataCount == 0               ? Kind::kOnlyChecked
         : ReportedAsPresent(block, target) ? Kind::kAlreadyPresent
         : reached == 0                     ? Kind::kNothingToWrite
         : target.cut                       ? Kind::kFinished
                                            : Kind::kWritten;
}

// The selected file `second` or the first, which takes no part in the block: why it reaches no
// file under that name.
FileOutcome PassedOverFile(const PatchSession& session, bool second) {
  const Block& block = session.PendingBlock;
  const bool listed = second ? session.SecondTargetListed : session.FirstTargetListed;
  return FileOutcome{second ? session.SecondTargetName : session.FirstTargetName,
                     second ? block.SecondOffset : block.FirstOffset,
                     listed ? Kind::kNotPresent : Kind::kNotListed};
}

// What the block did to each file the P line selects, once it is done, in their order: a file
// that took part, or one passed over.
BlockOutcome FinalOutcome(const Application& apply, Int32 reached) {
  const PatchSession& session = apply.session;
  BlockOutcome outcome = BlockOutcomeWith(apply.block, {});
  const BlockTarget* target = apply.targets.begin();
  const int selected_files = session.SelectedFileCount == 2 ? 2 : 1;  // as TargetsTakingPart
  for (int selected = 0; selected < selected_files; ++selected) {
    const bool second = selected == 1;
    if (second ? session.SecondTargetPresent : session.FirstTargetPresent) {
      outcome.files.push_back(OutcomeOf(*target, DoneTo(apply.block, *target, reached)));
      ++target;
    } else {
      outcome.files.push_back(PassedOverFile(session, second));
    }
  }
  return outcome;
}

// Tests, then writes the block; the block is still pending. Kept out of line: a block whose
// counts or checksum are wrong leaves ApplyPendingBlock by an exception, and the unwinder reads
// through the table of every call site of the function it leaves; with all of this inlined
// there, each such block costs the check of a patch file full of them a third more.
[[gnu::noinline]] BlockOutcome Apply(Application& apply) {
  std::size_t checking = 0;
  try {
    for (const BlockTarget& target : apply.targets) {
      apply.files.table().SetPosition(target.file_number, target.offset);
    }
    TestTargets(apply, checking);
  } catch (const PlatformFailure& failure) {
    FailAt(apply, apply.targets[std::min(checking, apply.targets.size() - 1)], failure);
  }
  Int32 reached = 0;
  if (apply.block.DataCount != 0 && !apply.targets.empty()) {
    reached = PrepareNewBytes(apply.session);
    if (reached > 0) {
      try {
        PrepareFirstWrites(apply);
      } catch (const PlatformFailure& failure) {
        FailAt(apply, apply.targets[0], failure);
      }
    }
    WriteBlock(apply, reached);
  }
  return FinalOutcome(apply, reached);
}

}  // namespace

BlockOutcome ApplyPendingBlock(PatchSession& session, RunFiles& files) {
  CheckBlock(session);
  Application apply{session, session.PendingBlock, files, TargetsTakingPart(session), {}};
  BlockOutcome outcome = Apply(apply);
  session.PendingBlock.Clear();
  return outcome;
}

}  // namespace mendex
