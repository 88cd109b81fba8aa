#include "engine/apply_block.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/termination.h"
#include "engine/checksum.h"
#include "engine/cut_block.h"
#include "engine/signature.h"
#include "platform/failure.h"
#include "platform/held_signals.h"
#include "session/backup_copy.h"

namespace mendex {
namespace {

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

BlockTargets TargetsTakingPart(PatchSession& session) {
  BlockTargets targets;
  if (session.FirstTargetPresent != 0) {
    targets.Add(kFirstTargetFile, session.FirstTargetName, session.FirstOffset,
                session.BlockBytesRead[0]);
  }
  if (session.SelectedFileCount == 2 && session.SecondTargetPresent != 0) {
    targets.Add(kSecondTargetFile, session.SecondTargetName, session.SecondOffset,
                session.BlockBytesRead[1]);
  }
  return targets;
}

void CheckBlock(const PatchSession& session, Platform& platform) {
  if (session.MatchCount == 0 && session.DataCount == 0) {
    PatchDataError(session, platform, kNoBlockBytes);
  }
  if (session.MatchBytesParsed != session.MatchCount) {
    PatchDataError(session, platform, kMatchCountMismatch);
  }
  if (session.DataBytesParsed != session.DataCount) {
    PatchDataError(session, platform, kDataCountMismatch);
  }
  if (BlockChecksum(session) != session.DeclaredChecksum) {
    PatchDataError(session, platform, kChecksumMismatch);
  }
}

// What the target holds from its offset on, as far as the block's tests look: every byte they
// can need, read in one read the first time.
const std::string& BytesOf(const PatchSession& session, Platform& platform, BlockTarget& target) {
  if (!target.read) {
    platform.files.SetPosition(target.file_number, target.offset);
    platform.files.Read(target.file_number, std::max(session.DataCount, session.MatchCount),
                        *target.bytes);
    target.read = true;
  }
  return *target.bytes;
}

// True when every compared new byte is already in the file.
bool HoldsNewBytes(const PatchSession& session, Platform& platform, BlockTarget& target) {
  const std::string& bytes = BytesOf(session, platform, target);
  // The look at every byte would meet the file's end at a byte beyond it.
  if (bytes.size() < static_cast<std::size_t>(session.DataCount)) Fail(kReadPastEnd);
  const Int16* const wanted = session.DataBytes.begin();
  for (std::size_t i = 0; i < static_cast<std::size_t>(session.DataCount); ++i) {
    if (wanted[i] != kAnyByte && wanted[i] != static_cast<unsigned char>(bytes[i])) return false;
  }
  return true;
}

// Where its old bytes differ: whether the file holds this very block cut short by an earlier
// run of this patch file, one that the record of that run names, so that it is finished. Only a
// block that checks its old bytes can tell. A file in any other state is another build; so is one
// that a run of another patch file may have left so, which is told.
bool FinishesCutBlock(const PatchSession& session, Platform& platform, const BlockTarget& target,
                      const std::string& bytes) {
  if (session.MatchRequired != 1 || session.DataCount == 0 || session.Record == nullptr) {
    return false;
  }
  if (!HoldsBlockCutShort(session.MatchBytes.begin(), session.MatchCount, session.DataBytes.begin(),
                          session.DataCount, bytes, target.offset)) {
    return false;
  }
  const FileIdentity identity = platform.files.Identity(target.file_number);
  if (session.Record->NamesCutRun(identity)) return true;
  if (session.Record->NamesOtherPatchFile(identity)) {
    Console& console = platform.console;
    console.WriteErrorLine("mendex: " + console.ForError(*target.name) +
                           ": the record of an interrupted run of another patch file names it; "
                           "that run finishes nothing here");
  }
  return false;
}

bool ReportedAsPresent(const PatchSession& session, const BlockTarget& target) {
  return target.already_present && session.AlreadyPresentCode == kReportIfPresent;
}

// With the verbose option, tells on standard error what the block does to the target, as
// "FIX.PAT:12: KLINK.EXE: offset 1024, 3 bytes: written".
void TellWhatIsDone(const PatchSession& session, Platform& platform, const BlockTarget& target,
                    const char* done) {
  if (!session.Options.Verbose) return;
  Console& console = platform.console;
  const Int16 bytes = session.DataCount != 0 ? session.DataCount : session.MatchCount;
  console.WriteErrorLine(
      console.ForError(session.PatchFileName) + ":" + std::to_string(session.BlockLineNumber) +
      ": " + console.ForError(*target.name) + ": offset " + std::to_string(target.offset) + ", " +
      std::to_string(bytes) + (bytes == 1 ? " byte: " : " bytes: ") + done);
}

// The old-byte check of one file. Where an old byte differs, the file either holds this very
// block cut short, which is then written whole (true), or is not the expected one
// (ReportWrongFile).
bool CheckOldBytes(const PatchSession& session, Platform& platform, BlockTarget& target) {
  const std::string& bytes = BytesOf(session, platform, target);
  const Int16* expected_bytes = session.MatchBytes.begin();
  // The bytes the file holds are compared up to its end; a byte expected beyond it then fails.
  const auto compared = std::min(static_cast<std::size_t>(session.MatchCount), bytes.size());
  for (std::size_t i = 0; i < compared; ++i) {
    const Int16 expected = expected_bytes[i];
    if (static_cast<unsigned char>(bytes[i]) != expected && expected != kAnyByte) {
      if (FinishesCutBlock(session, platform, target, bytes)) return true;
      if (session.MatchRequired == 1) {
        TellWhatIsDone(session, platform, target, "refused: not the expected build");
      }
      ReportWrongFile(session, platform, *target.name);
    }
  }
  if (compared < static_cast<std::size_t>(session.MatchCount)) Fail(kReadPastEnd);
  return false;
}

// With the backup option, copies each file this block writes to NAME.orig, the first time a
// block of the run writes it; a copy that cannot be made ends the run before any write.
void BackUpFirstWritten(PatchSession& session, Platform& platform, const BlockTargets& targets) {
  if (!session.Options.Backup) return;
  for (const BlockTarget& target : targets) {
    if (target.already_present) continue;  // nothing of it changes
    FileTable& files = platform.files;
    const FileIdentity identity = files.Identity(target.file_number);
    std::vector<FileIdentity>& done = session.BackedUpFiles;
    if (std::find(done.begin(), done.end(), identity) != done.end()) continue;
    const BackupOriginal original{files.Handle(target.file_number),
                                  files.DiskPath(target.file_number), identity};
    if (const auto names = MakeBackupCopy(platform.system, original, files.Identity(kPatchFile))) {
      if (names->removed) files.NameRemoved(*names->removed);
      files.NameAdded(names->made);
    }
    done.push_back(identity);
  }
}

// Writes the new bytes, as they are written, into BlockBytesWritten (AnyByte as a 0, which no
// run writes), and tells where the last of them lands in a file, from the offset: 0 for none.
// A new byte that is neither a byte value nor AnyByte cannot be written; finding it before the
// first write keeps a block from being half written.
Int32 PrepareNewBytes(PatchSession& session) {
  std::string& written = session.BlockBytesWritten;
  written.resize(static_cast<std::size_t>(session.DataCount));
  Int32 reached = 0;
  Int32 at = 0;
  for (const Int16 value : session.DataBytes) {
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
std::optional<Run> NextRun(const PatchSession& session, int from) {
  const Int16* const data = session.DataBytes.begin();  // data[i - 1] is DataBytes(i)
  while (from <= session.DataCount && data[from - 1] == kAnyByte) ++from;
  if (from > session.DataCount) return std::nullopt;
  int end = from;
  while (end <= session.DataCount && data[end - 1] != kAnyByte) ++end;
  return Run{from, end - from};
}

// Writes `run` of `bytes` (the new ones, or the old ones the target held) into `target`.
void WriteRun(Platform& platform, const BlockTarget& target, const Run& run,
              std::string_view bytes) {
  platform.files.SetPosition(target.file_number, target.offset + (run.first - 1));
  platform.files.Write(target.file_number, bytes.substr(static_cast<std::size_t>(run.first - 1),
                                                        static_cast<std::size_t>(run.length)));
}

// Puts back the old bytes of every run of the targets before `failed_target`, and of the runs
// of `failed_target` up to the one that starts at `failed_run` (which may have been written in
// part), the last first, as far as the files let it: no further than a file reaches now, so
// that the write-back extends no file either. Tells whether every byte went back.
bool WriteBack(const PatchSession& session, Platform& platform, const BlockTargets& targets,
               std::size_t failed_target, int failed_run) {
  bool whole = true;
  for (std::size_t t = failed_target + 1; t-- > 0;) {
    if (ReportedAsPresent(session, targets[t])) continue;
    // The runs of this target to put back, the last first.
    std::vector<Run> runs;  // only on the way out of a failed block
    for (std::optional<Run> run = NextRun(session, 1); run;
         run = NextRun(session, run->first + run->length)) {
      if (t == failed_target && run->first > failed_run) break;
      runs.push_back(*run);
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      try {
        const Int32 end = targets[t].offset + run->first - 1 + run->length;
        platform.files.RequireReaches(targets[t].file_number, end);
        WriteRun(platform, targets[t], *run, *targets[t].bytes);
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
void WriteTarget(const PatchSession& session, Platform& platform, const BlockTarget& target,
                 int& first) {
  FileTable& files = platform.files;
  const std::int64_t known_end = files.KnownEnd(target.file_number);
  std::int64_t end = 0;
  for (std::optional<Run> run = NextRun(session, 1); run;
       run = NextRun(session, run->first + run->length)) {
    end = target.offset + run->first - 1 + run->length;
    if (first != 0) files.RequireReaches(target.file_number, end);
    first = run->first;
    WriteRun(platform, target, *run, session.BlockBytesWritten);
  }
  files.RequireNotShortened(target.file_number, end, known_end);
}

// Each target is reported as already present or written, in order. The signals that interrupt
// a run are held from the first write to the last (and the write-back): a signal that comes
// meanwhile ends the run only once the block is whole. `reached` is where the last new byte
// lands, from the offset.
void WriteBlock(const PatchSession& session, Platform& platform, const BlockTargets& targets,
                Int32 reached) {
  // A file that another program has shortened since its bytes were read would be extended by
  // the write: it fails as the read would have, before anything is written.
  for (const BlockTarget& target : targets) {
    if (!ReportedAsPresent(session, target) && reached > 0) {
      platform.files.RequireLength(target.file_number, target.offset + reached);
    }
  }
  HeldSignals held(platform.system);
  std::size_t t = 0;
  int first = 0;  // the first byte of the run being written
  try {
    for (; t < targets.size(); ++t) {
      if (ReportedAsPresent(session, targets[t])) {
        Console& console = platform.console;
        console.Print("This patch is already present in file ");
        console.Print(*targets[t].name, Console::Source::kOutside);
        console.PrintLine(".");
        continue;
      }
      first = 0;
      WriteTarget(session, platform, targets[t], first);
    }
  } catch (...) {
    if (!WriteBack(session, platform, targets, t, first) && session.Record != nullptr) {
      session.Record->LeftBlockCut();
    }
    throw;
  }
}

// Before the first write of each file the block changes: the record of the run names it.
void RecordFirstWrites(const PatchSession& session, Platform& platform,
                       const BlockTargets& targets) {
  if (session.Record == nullptr) return;
  FileTable& files = platform.files;
  for (const BlockTarget& target : targets) {
    if (target.already_present || files.Written(target.file_number)) continue;
    session.Record->BeforeFirstWrite(files.Identity(target.file_number), *target.name);
  }
}

}  // namespace

void ApplyPendingBlock(PatchSession& session, Platform& platform, BlockReport* report) {
  CheckBlock(session, platform);

  BlockTargets targets = TargetsTakingPart(session);
  // What the block does is told only to a caller that asks.
  if (report != nullptr) {
    *report = BlockReport{};
    for (const BlockTarget& target : targets) report->files.push_back({*target.name});
  }
  for (const BlockTarget& target : targets) {
    platform.files.SetPosition(target.file_number, target.offset);
  }

  if (session.DataCount != 0) {
    for (std::size_t t = 0; t < targets.size(); ++t) {
      if (report != nullptr) report->reading = static_cast<int>(t);
      targets[t].already_present = HoldsNewBytes(session, platform, targets[t]);
      if (report != nullptr) report->files[t].already_present = targets[t].already_present;
    }
  }

  if (session.MatchCount != 0) {
    for (std::size_t t = 0; t < targets.size(); ++t) {
      if (targets[t].already_present) continue;
      if (report != nullptr) report->reading = report->refused = static_cast<int>(t);
      targets[t].cut = CheckOldBytes(session, platform, targets[t]);
      if (report != nullptr) report->refused = -1;
    }
  }

  if (session.DataCount != 0 && !targets.empty()) {
    const Int32 reached = PrepareNewBytes(session);
    if (reached > 0) {
      BackUpFirstWritten(session, platform, targets);
      RecordFirstWrites(session, platform, targets);
    }
    WriteBlock(session, platform, targets, reached);
    const bool any_new_byte = reached > 0;  // AnyByte alone writes nothing
    for (std::size_t t = 0; t < targets.size(); ++t) {
      const bool present = ReportedAsPresent(session, targets[t]);
      if (report != nullptr) {
        report->files[t].written = !present && any_new_byte;
        report->files[t].finished = targets[t].cut;
      }
      TellWhatIsDone(session, platform, targets[t],
                     present          ? "already present"
                     : !any_new_byte  ? "nothing to write"
                     : targets[t].cut ? "finished"
                                      : "written");
      if (targets[t].cut) {
        Console& console = platform.console;
        console.WriteErrorLine("mendex: " + console.ForError(*targets[t].name) +
                               ": finished a block that an interrupted run left half written "
                               "(offset " +
                               std::to_string(targets[t].offset) + ")");
      }
    }
  } else {
    for (const BlockTarget& target : targets) {
      TellWhatIsDone(session, platform, target, "old bytes checked, nothing to write");
    }
  }

  ClearPendingBlock(session);
}

}  // namespace mendex
