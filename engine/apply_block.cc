#include "engine/apply_block.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/termination.h"
#include "engine/checksum.h"
#include "engine/signature.h"
#include "platform/failure.h"
#include "platform/held_signals.h"

namespace mendex {
namespace {

// A selected target file that is present and so takes part in the block.
struct BlockTarget {
  FileNumber file_number;
  const std::string& name;
  Int32 offset;
  // What the file holds from the offset on, as far as the block's tests look: read once, when
  // a test first needs it, so that the reads come in the order the tests make them.
  std::optional<std::string> bytes;
  bool already_present = false;
  bool cut = false;  // holds this very block, cut short by an earlier run
};

// A run of new bytes between AnyByte gaps, for target `target`, and the bytes it replaces.
struct Run {
  std::size_t target;
  Int32 offset;
  std::string new_bytes;
  std::string old_bytes;
};

std::vector<BlockTarget> TargetsTakingPart(const PatchSession& session) {
  std::vector<BlockTarget> targets;
  if (session.FirstTargetPresent != 0) {
    targets.push_back({kFirstTargetFile, session.FirstTargetName, session.FirstOffset, {}});
  }
  if (session.SelectedFileCount == 2 && session.SecondTargetPresent != 0) {
    targets.push_back({kSecondTargetFile, session.SecondTargetName, session.SecondOffset, {}});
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
  if (!target.bytes) {
    platform.files.SetPosition(target.file_number, target.offset);
    platform.files.Read(target.file_number, std::max(session.DataCount, session.MatchCount),
                        target.bytes.emplace());
  }
  return *target.bytes;
}

// Byte `i` (from 1) of `bytes`. A byte beyond the end of the file fails with kReadPastEnd, just
// where reading it on its own would have.
Int16 ByteAt(const std::string& bytes, int i) {
  if (static_cast<std::size_t>(i) > bytes.size()) Fail(kReadPastEnd);
  return static_cast<unsigned char>(bytes[static_cast<std::size_t>(i - 1)]);
}

// True when every compared new byte is already in the file. Looks at all of them either way.
bool HoldsNewBytes(const PatchSession& session, Platform& platform, BlockTarget& target) {
  const std::string& bytes = BytesOf(session, platform, target);
  bool holds = true;
  for (int i = 1; i <= session.DataCount; ++i) {
    const Int16 wanted = session.DataBytes.At(i);
    if (ByteAt(bytes, i) != wanted && wanted != kAnyByte) holds = false;
  }
  return holds;
}

// True when the old bytes differ only where the file holds the block's new bytes instead: an
// earlier run wrote part of this very block and was stopped (killed, or the power went) before
// the rest. Only a block that checks its old bytes can tell; a file that holds any other byte
// where an old one is expected is another build.
bool HoldsCutBlock(const PatchSession& session, const std::string& bytes) {
  if (session.MatchRequired != 1 || session.DataCount == 0) return false;
  bool some_new = false;
  for (int i = 1; i <= session.MatchCount; ++i) {
    const Int16 old_byte = session.MatchBytes.At(i);
    if (old_byte == kAnyByte) continue;
    // Where the file ends early, the old-byte check tells what is wrong.
    if (static_cast<std::size_t>(i) > bytes.size()) return false;
    const Int16 byte = ByteAt(bytes, i);
    if (byte == old_byte) continue;
    const Int16 new_byte = i <= session.DataCount ? session.DataBytes.At(i) : kAnyByte;
    if (new_byte == kAnyByte || byte != new_byte) return false;
    some_new = true;
  }
  return some_new;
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
      ": " + console.ForError(target.name) + ": offset " + std::to_string(target.offset) + ", " +
      std::to_string(bytes) + (bytes == 1 ? " byte: " : " bytes: ") + done);
}

// Step 4 for one file. Where an old byte differs, the file either holds this very block cut
// short, which is then written whole (true), or is not the expected one (ReportWrongFile).
bool CheckOldBytes(const PatchSession& session, Platform& platform, BlockTarget& target) {
  const std::string& bytes = BytesOf(session, platform, target);
  for (int i = 1; i <= session.MatchCount; ++i) {
    const Int16 expected = session.MatchBytes.At(i);
    if (ByteAt(bytes, i) != expected && expected != kAnyByte) {
      if (HoldsCutBlock(session, bytes)) return true;
      if (session.MatchRequired == 1) {
        TellWhatIsDone(session, platform, target, "refused: not the expected build");
      }
      ReportWrongFile(session, platform, target.name);
    }
  }
  return false;
}

// With the backup option, copies each file this block writes to NAME.orig, the first time a
// block of the run writes it; a copy that cannot be made ends the run before any write.
void BackUpFirstWritten(PatchSession& session, Platform& platform,
                        const std::vector<BlockTarget>& targets) {
  if (!session.Options.Backup) return;
  for (const BlockTarget& target : targets) {
    if (ReportedAsPresent(session, target)) continue;
    const FileIdentity identity = platform.files.Identity(target.file_number);
    std::vector<FileIdentity>& done = session.BackedUpFiles;
    if (std::find(done.begin(), done.end(), identity) != done.end()) continue;
    platform.files.BackUp(target.file_number);
    done.push_back(identity);
  }
}

// A new byte that is neither a byte value nor AnyByte cannot be written; finding it before the
// first write keeps a block from being half written.
void RequireWritableBytes(const PatchSession& session) {
  for (int i = 1; i <= session.DataCount; ++i) {
    const Int16 value = session.DataBytes.At(i);
    if (value < 0 || value > kAnyByte) Fail(kInvalidArgument);
  }
}

// Appends the runs of new bytes that writing the block into targets[t] takes. Every byte of them
// has been read, so each lies inside the file.
void AppendRuns(const PatchSession& session, const std::vector<BlockTarget>& targets, std::size_t t,
                std::vector<Run>& runs) {
  const BlockTarget& target = targets[t];
  for (int start = 1; start <= session.DataCount;) {
    if (session.DataBytes.At(start) == kAnyByte) {
      ++start;
      continue;
    }
    Run run{t, target.offset + (start - 1), {}, {}};
    int end = start;
    for (; end <= session.DataCount && session.DataBytes.At(end) != kAnyByte; ++end) {
      run.new_bytes += static_cast<char>(session.DataBytes.At(end));
    }
    run.old_bytes = target.bytes->substr(static_cast<std::size_t>(start - 1), run.new_bytes.size());
    runs.push_back(std::move(run));
    start = end;
  }
}

// Puts back the old bytes of the first `count` runs, the last first, as far as the files let it.
void WriteBack(Platform& platform, const std::vector<BlockTarget>& targets,
               const std::vector<Run>& runs, std::size_t count) {
  while (count-- > 0) {
    const Run& run = runs[count];
    try {
      platform.files.SetPosition(targets[run.target].file_number, run.offset);
      platform.files.Write(targets[run.target].file_number, run.old_bytes);
    } catch (const PlatformFailure&) {
      // The first failure is the one reported; the other runs are still put back.
    }
  }
}

// A file that another program has shortened since its bytes were read would be extended by
// the write: it fails as the read would have, before anything is written.
void RequireFilesStillReach(Platform& platform, const std::vector<BlockTarget>& targets,
                            const std::vector<Run>& runs) {
  for (std::size_t t = 0; t < targets.size(); ++t) {
    Int32 end = 0;
    for (const Run& run : runs) {
      if (run.target == t) end = run.offset + static_cast<Int32>(run.new_bytes.size());
    }
    if (end > 0) platform.files.RequireLength(targets[t].file_number, end);
  }
}

// Step 5: each target is reported as already present or written, in order. The signals that
// interrupt a run are held from the first write to the last (and the write-back): a signal
// that comes meanwhile ends the run only once the block is whole.
void WriteBlock(const PatchSession& session, Platform& platform,
                const std::vector<BlockTarget>& targets) {
  std::vector<Run> runs;  // of every target written, in the order they are written
  for (std::size_t t = 0; t < targets.size(); ++t) {
    if (!ReportedAsPresent(session, targets[t])) AppendRuns(session, targets, t, runs);
  }
  RequireFilesStillReach(platform, targets, runs);
  HeldSignals held(platform.system);

  std::size_t done = 0;  // runs written whole
  try {
    for (std::size_t t = 0; t < targets.size(); ++t) {
      if (ReportedAsPresent(session, targets[t])) {
        Console& console = platform.console;
        console.Print("This patch is already present in file ");
        console.Print(targets[t].name, Console::Source::kOutside);
        console.PrintLine(".");
      }
      for (; done < runs.size() && runs[done].target == t; ++done) {
        platform.files.SetPosition(targets[t].file_number, runs[done].offset);
        platform.files.Write(targets[t].file_number, runs[done].new_bytes);
      }
    }
  } catch (...) {
    // The run that failed may have been written in part: it is put back too.
    WriteBack(platform, targets, runs, std::min(done + 1, runs.size()));
    throw;
  }
}

}  // namespace

void ApplyPendingBlock(PatchSession& session, Platform& platform, BlockReport* report) {
  CheckBlock(session, platform);

  std::vector<BlockTarget> targets = TargetsTakingPart(session);
  BlockReport ignored;
  BlockReport& told = report != nullptr ? *report : ignored;
  told = BlockReport{};
  for (const BlockTarget& target : targets) {
    told.files.push_back({target.name});
    platform.files.SetPosition(target.file_number, target.offset);
  }

  if (session.DataCount != 0) {
    for (std::size_t t = 0; t < targets.size(); ++t) {
      told.reading = static_cast<int>(t);
      targets[t].already_present = HoldsNewBytes(session, platform, targets[t]);
      told.files[t].already_present = targets[t].already_present;
    }
  }

  if (session.MatchCount != 0) {
    for (std::size_t t = 0; t < targets.size(); ++t) {
      if (targets[t].already_present) continue;
      told.reading = told.refused = static_cast<int>(t);
      targets[t].cut = CheckOldBytes(session, platform, targets[t]);
      told.refused = -1;
    }
  }

  if (session.DataCount != 0 && !targets.empty()) {
    RequireWritableBytes(session);
    BackUpFirstWritten(session, platform, targets);
    WriteBlock(session, platform, targets);
    bool any_new_byte = false;  // a block of AnyByte alone writes nothing
    for (int i = 1; i <= session.DataCount; ++i) {
      any_new_byte = any_new_byte || session.DataBytes.At(i) != kAnyByte;
    }
    for (std::size_t t = 0; t < targets.size(); ++t) {
      const bool present = ReportedAsPresent(session, targets[t]);
      told.files[t].written = !present && any_new_byte;
      told.files[t].finished = targets[t].cut;
      TellWhatIsDone(session, platform, targets[t],
                     present          ? "already present"
                     : !any_new_byte  ? "nothing to write"
                     : targets[t].cut ? "finished"
                                      : "written");
      if (targets[t].cut) {
        Console& console = platform.console;
        console.WriteErrorLine("mendex: " + console.ForError(targets[t].name) +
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
