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
};

// A run of new bytes written to a target, with the bytes it replaced.
struct WrittenRun {
  FileNumber file_number;
  Int32 offset;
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

// Byte `i` (from 1) of the target at its offset. The first call reads every byte the block's
// tests can need in one read; a byte beyond the end of the file fails with kReadPastEnd, just
// where reading it on its own would have.
Int16 ByteAt(const PatchSession& session, Platform& platform, BlockTarget& target, int i) {
  if (!target.bytes) {
    platform.files.SetPosition(target.file_number, target.offset);
    target.bytes =
        platform.files.Read(target.file_number, std::max(session.DataCount, session.MatchCount));
  }
  if (static_cast<std::size_t>(i) > target.bytes->size()) Fail(kReadPastEnd);
  return static_cast<unsigned char>((*target.bytes)[static_cast<std::size_t>(i - 1)]);
}

// True when every compared new byte is already in the file. Looks at all of them either way.
bool HoldsNewBytes(const PatchSession& session, Platform& platform, BlockTarget& target) {
  bool holds = true;
  for (int i = 1; i <= session.DataCount; ++i) {
    const Int16 wanted = session.DataBytes.At(i);
    if (ByteAt(session, platform, target, i) != wanted && wanted != kAnyByte) holds = false;
  }
  return holds;
}

void CheckOldBytes(const PatchSession& session, Platform& platform, BlockTarget& target) {
  for (int i = 1; i <= session.MatchCount; ++i) {
    const Int16 expected = session.MatchBytes.At(i);
    if (ByteAt(session, platform, target, i) != expected && expected != kAnyByte) {
      ReportWrongFile(session, platform, target.name);
    }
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

// Writes the new bytes into the target, one write for each run of them between AnyByte gaps,
// and records each run in `written` before it is written.
void WriteNewBytes(const PatchSession& session, Platform& platform, const BlockTarget& target,
                   std::vector<WrittenRun>& written) {
  for (int start = 1; start <= session.DataCount;) {
    if (session.DataBytes.At(start) == kAnyByte) {
      ++start;
      continue;
    }
    std::string run;
    int end = start;
    for (; end <= session.DataCount && session.DataBytes.At(end) != kAnyByte; ++end) {
      run += static_cast<char>(session.DataBytes.At(end));
    }
    const Int32 offset = target.offset + (start - 1);  // inside the file: its bytes were read
    written.push_back({target.file_number, offset,
                       target.bytes->substr(static_cast<std::size_t>(start - 1), run.size())});
    platform.files.SetPosition(target.file_number, offset);
    platform.files.Write(target.file_number, run);
    start = end;
  }
}

// Puts back what `written` replaced, the last run first, as far as the files let it.
void WriteBack(Platform& platform, const std::vector<WrittenRun>& written) {
  for (auto run = written.rbegin(); run != written.rend(); ++run) {
    try {
      platform.files.SetPosition(run->file_number, run->offset);
      platform.files.Write(run->file_number, run->old_bytes);
    } catch (const PlatformFailure&) {
      // The first failure is the one reported; the other runs are still put back.
    }
  }
}

// Step 5: every target is either reported as already present or written.
void WriteBlock(const PatchSession& session, Platform& platform,
                const std::vector<BlockTarget>& targets) {
  HeldSignals held(platform.system);
  std::vector<WrittenRun> written;
  try {
    for (const BlockTarget& target : targets) {
      if (target.already_present && session.AlreadyPresentCode == kReportIfPresent) {
        Console& console = platform.console;
        console.Print("This patch is already present in file ");
        console.Print(target.name);
        console.PrintLine(".");
      } else {
        WriteNewBytes(session, platform, target, written);
      }
    }
  } catch (...) {
    WriteBack(platform, written);
    throw;
  }
}

}  // namespace

void ApplyPendingBlock(PatchSession& session, Platform& platform) {
  CheckBlock(session, platform);

  std::vector<BlockTarget> targets = TargetsTakingPart(session);
  for (const BlockTarget& target : targets) {
    platform.files.SetPosition(target.file_number, target.offset);
  }

  if (session.DataCount != 0) {
    for (BlockTarget& target : targets) {
      target.already_present = HoldsNewBytes(session, platform, target);
    }
  }

  if (session.MatchCount != 0) {
    for (BlockTarget& target : targets) {
      if (!target.already_present) CheckOldBytes(session, platform, target);
    }
  }

  if (session.DataCount != 0 && !targets.empty()) {
    RequireWritableBytes(session);
    WriteBlock(session, platform, targets);
  }

  ClearPendingBlock(session);
}

}  // namespace mendex
