#include "session/backup_copy.h"

#include <string_view>
#include <utility>

#include "platform/failure.h"

namespace mendex {
namespace {

using Kind = System::NameStatus::Kind;

constexpr std::size_t kCopyChunk = 1 << 20;
// The longest name a folder takes, in bytes (Linux) or characters (Windows, where a byte of code
// page 437 is one).
constexpr std::size_t kLongestName = 255;

// The name the copy `backup` is made under until it is whole: NAME.orig.partial, or, where that
// would be longer than a name may be, as much of it as fits before ".partial".
std::string PartialNameOf(const std::string& backup) {
  std::string partial = backup + ".partial";
  const std::size_t name = partial.size() - (partial.find_last_of('/') + 1);
  if (name <= kLongestName) return partial;
  return backup.substr(0, backup.size() - (name - kLongestName)) + ".partial";
}

[[noreturn]] void Refuse(const std::string& name, const std::string& why) {
  Fail(kAccessDenied, name, why + ": move it away, and run the patch again");
}

// Whether the file `status` describes may be one that an earlier run of the user's made: the
// user's own, or the original's owner's (root's copy of another user's file is given to that
// user). Another user's file is neither kept as the copy nor removed: that user could change it
// after the copy is trusted.
bool OfThisUserOrTheOriginals(System& system, const System::NameStatus& status,
                              const BackupOriginal& original) {
  return status.is_users || status.owner == system.StatusOf(original.path).owner;
}

// Returns when the file under the copy's name is a copy an earlier run made (kept, true) or
// there is none (false); fails where something else has the name.
bool HasEarlierCopy(System& system, const std::string& backup, const BackupOriginal& original,
                    const FileIdentity& patch_file) {
  const System::NameStatus status = system.StatusOf(backup);
  switch (status.kind) {
    case Kind::kMissing:
      return false;
    case Kind::kLink:
      Refuse(backup, "a symbolic link stands where the copy goes");
    case Kind::kOther:
      Refuse(backup, "something that is no regular file stands where the copy goes");
    case Kind::kRegular:
      break;
  }
  if (status.identity == original.identity) {
    Refuse(backup, "this is another name of the file to copy, no copy of it");
  }
  if (status.identity == patch_file) Refuse(backup, "this is the patch file, no copy");
  if (status.size == 0) Refuse(backup, "an empty file stands where the copy goes");
  if (!OfThisUserOrTheOriginals(system, status, original)) {
    Refuse(backup, "another user's file stands where the copy goes");
  }
  return true;
}

// Writes the bytes of `from` into `to`, then what `from` has beyond them, and puts all of it on
// the disk.
void CopyFile(System& system, const BackupOriginal& from, int to) {
  std::string chunk(kCopyChunk, '\0');
  for (std::int64_t offset = 0;;) {
    std::size_t got;
    try {
      got = system.ReadAt(from.handle, offset, chunk.data(), chunk.size());
    } catch (PlatformFailure& failure) {
      if (failure.file.empty()) failure.file = from.path;
      throw;
    }
    if (got == 0) break;
    system.WriteAt(to, offset, std::string_view(chunk.data(), got));
    offset += static_cast<std::int64_t>(got);
  }
  system.CopyAttributes(from.handle, to);
  system.SyncFile(to);
}

// The copy as a file without a name until it is whole: nothing is left behind whatever fails.
void MakeUnnamedCopy(System& system, const BackupOriginal& original, int copy,
                     const std::string& backup) {
  try {
    Naming(backup, [&] {
      CopyFile(system, original, copy);
      system.NameFile(copy, backup);
    });
  } catch (const PlatformFailure&) {
    try {
      system.CloseFile(copy, false);
    } catch (const PlatformFailure&) {
      // What failed first is what is reported.
    }
    throw;
  }
  Naming(backup, [&] { system.CloseFile(copy, false); });
}

// A copy that an interrupted run left half made under `partial` goes; anything else there is
// not the program's to take away. True when there was one.
bool RemoveUnfinishedCopy(System& system, const std::string& partial,
                          const BackupOriginal& original) {
  const System::NameStatus status = system.StatusOf(partial);
  if (status.kind == Kind::kMissing) return false;
  if (status.kind != Kind::kRegular) {
    Refuse(partial, "something that is no copy stands where the unfinished copy goes");
  }
  if (!OfThisUserOrTheOriginals(system, status, original)) {
    Refuse(partial, "another user's file stands where the unfinished copy goes");
  }
  Naming(partial, [&] { system.DeleteFile(partial, status.identity); });
  return true;
}

// The copy under `partial` until it is whole, then renamed; the name it ends up under must be
// the file made. The copy stays open until that is known, so that no other file can be given
// its identity meanwhile (a file system hands a freed one out again).
void MakeNamedCopy(System& system, const BackupOriginal& original, const std::string& backup) {
  const std::string partial = PartialNameOf(backup);
  System::OpenedFile copy;
  Naming(partial, [&] {
    copy = system.OpenFile(partial, System::Access::kCreateNew, System::Scope::kInsideFolder);
  });
  bool renamed = false;
  try {
    Naming(partial, [&] {
      CopyFile(system, original, copy.handle);
      system.RenameFile(partial, backup);
      renamed = true;
      const System::NameStatus made = system.StatusOf(backup);
      if (made.kind != Kind::kRegular || made.identity != copy.identity) {
        Fail(kAccessDenied, backup, "another file took the copy's place while it was being made");
      }
      system.CloseFile(std::exchange(copy.handle, -1), false);
    });
  } catch (const PlatformFailure&) {
    try {
      if (copy.handle >= 0) system.CloseFile(copy.handle, false);
      if (!renamed) system.DeleteFile(partial, copy.identity);
    } catch (const PlatformFailure&) {
      // What failed first is what is reported.
    }
    throw;
  }
}

}  // namespace

std::optional<BackupNames> MakeBackupCopy(System& system, const BackupOriginal& original,
                                          const FileIdentity& patch_file) {
  const std::string backup = BackupNameOf(original.path);
  bool kept = false;
  Naming(backup, [&] { kept = HasEarlierCopy(system, backup, original, patch_file); });
  if (kept) return std::nullopt;
  if (original.may_be_half_written) {
    Fail(kAccessDenied, original.path, kHalfWrittenCopy);
  }
  // What an interrupted run left half made is never taken for a copy; it goes.
  BackupNames names{backup, std::nullopt};
  const std::string partial = PartialNameOf(backup);
  if (RemoveUnfinishedCopy(system, partial, original)) names.removed = partial;
  System::OpenedFile unnamed;
  Naming(backup, [&] { unnamed = system.CreateUnnamedFile(); });
  if (unnamed.handle >= 0) {
    MakeUnnamedCopy(system, original, unnamed.handle, backup);
  } else {
    MakeNamedCopy(system, original, backup);
  }
  // The copy's name is on the disk before the original is changed.
  Naming(backup, [&] { system.SyncFolder(); });
  return names;
}

}  // namespace mendex
