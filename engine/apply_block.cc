#include "engine/apply_block.h"

#include <string>
#include <vector>

#include "diagnostics/termination.h"
#include "engine/checksum.h"
#include "engine/signature.h"
#include "platform/failure.h"

namespace mendex {
namespace {

// A selected target file that is present and so takes part in the block.
struct BlockTarget {
  FileNumber file_number;
  const std::string& name;
  Int32 offset;
  bool already_present;
};

std::vector<BlockTarget> TargetsTakingPart(const PatchSession& session) {
  std::vector<BlockTarget> targets;
  if (session.FirstTargetPresent != 0) {
    targets.push_back({kFirstTargetFile, session.FirstTargetName, session.FirstOffset, false});
  }
  if (session.SelectedFileCount == 2 && session.SecondTargetPresent != 0) {
    targets.push_back({kSecondTargetFile, session.SecondTargetName, session.SecondOffset, false});
  }
  return targets;
}

Int16 ReadByte(Platform& platform, FileNumber file_number) {
  return static_cast<unsigned char>(platform.files.Read(file_number, 1)[0]);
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

// True when every compared new byte is already in the file. Reads all of them either way.
bool HoldsNewBytes(const PatchSession& session, Platform& platform, const BlockTarget& target) {
  bool holds = true;
  for (int i = 1; i <= session.DataCount; ++i) {
    const Int16 wanted = session.DataBytes.At(i);
    if (ReadByte(platform, target.file_number) != wanted && wanted != kAnyByte) holds = false;
  }
  platform.files.SetPosition(target.file_number, target.offset);
  return holds;
}

void CheckOldBytes(const PatchSession& session, Platform& platform, const BlockTarget& target) {
  for (int i = 1; i <= session.MatchCount; ++i) {
    const Int16 expected = session.MatchBytes.At(i);
    if (ReadByte(platform, target.file_number) != expected && expected != kAnyByte) {
      ReportWrongFile(session, platform, target.name);
    }
  }
  platform.files.SetPosition(target.file_number, target.offset);
}

// A new byte that is neither a byte value nor AnyByte cannot be written; finding it before the
// first write keeps a block from being half written.
void RequireWritableBytes(const PatchSession& session) {
  for (int i = 1; i <= session.DataCount; ++i) {
    const Int16 value = session.DataBytes.At(i);
    if (value < 0 || value > kAnyByte) Fail(kInvalidArgument);
  }
}

void WriteNewBytes(const PatchSession& session, Platform& platform, const BlockTarget& target) {
  FileTable& files = platform.files;
  for (int i = 1; i <= session.DataCount; ++i) {
    const Int16 value = session.DataBytes.At(i);
    if (value == kAnyByte) {
      files.SetPosition(target.file_number, FitInt32(files.Position(target.file_number) + 1LL));
    } else {
      files.Write(target.file_number, std::string(1, static_cast<char>(value)));
    }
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
    for (const BlockTarget& target : targets) {
      if (!target.already_present) CheckOldBytes(session, platform, target);
    }
  }

  if (session.DataCount != 0) {
    if (!targets.empty()) RequireWritableBytes(session);
    for (const BlockTarget& target : targets) {
      if (target.already_present && session.AlreadyPresentCode == kReportIfPresent) {
        Console& console = platform.console;
        console.Print("This patch is already present in file ");
        console.Print(target.name);
        console.PrintLine(".");
      } else {
        WriteNewBytes(session, platform, target);
      }
    }
  }

  ClearPendingBlock(session);
}

}  // namespace mendex
