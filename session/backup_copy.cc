#include "session/backup_copy.h"

#include <string_view>
#include <utility>

#include "platform/failure.h"
#include "platform/path_names.h"

namespace mendex {
namespace {

using Kind = Files::NameStatus::Kind;

constexpr std::size_t kCopyChunk = 1 << 20;
// The longest name a folder takes, in bytes (Linux) or characters (Windows, where a byte of code
// page 437 is one).
constexpr std::size_t kLongestName = 255;

// The name the copy `backup` is made under until it is whole: NAME.orig.partial, or, where that
// would be longer than a name may be, as much of it as fits before ".partial".
std::string PartialNameOf(const std::string& backup) {
  std::string partial = backup + ".partial";
  const std::size_t name = LastComponentOf(partial).size();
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
bool OfThisUserOrTheOriginals(Files& files, const Files::NameStatus& status,
                              const BackupOriginal& original) {
  return status.is_users || status.owner == files.StatusOf(original.path).owner;
}

// Returns when the file under the copy's name is a copy an earlier run made (kept, true) or
// there is none (false); fails where something else has the name.
bool HasEarlierCopy(Files& files, const std::string& backup, const BackupOriginal& original,
                    const FileIdentity& patch_file) {
  const Files::NameStatus status = files.StatusOf(backup);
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
  if (!OfThisUserOrTheOriginals(files, status, original)) {
    Refuse(backup, "another user's file stands where the copy goes");
  }
  return true;
}

// Writes the bytes of `from` into `to`, then what `from` has beyond them, and puts all of it on
// the disk.
void CopyFile(Files& files, const BackupOriginal& from, int to) {
  std::string chunk(kCopyChunk, '\0');
  for (std::int64_t offset = 0;;) {
    std::size_t got;
    try {
      got = files.ReadAt(from.handle, offset, chunk.data(), chunk.size());
    } catch (PlatformFailure& failure) {
      if (failure.file.empty()) failure.file = from.path;
      throw;
    }
    if (got == 0) break;
    files.WriteAt(to, offset, std::string_view(chunk.data(), got));
    offset += static_cast<std::int64_t>(got);
  }
  files.CopyAttributes(from.handle, to);
  files.SyncFile(to);
}

// The copy as a file without a name until it is whole: nothing is left behind whatever fails.
void MakeUnnamedCopy(Files& files, const BackupOriginal& original, int copy,
                     const std::string& backup) {
  try {
    Naming(backup, [&] {
      CopyFile(files, original, copy);
      files.NameFile(copy, backup);
    });
  } catch (const PlatformFailure&) {
    try {
      files.CloseFile(copy, false);
    } catch (const PlatformFailure&) {
      // What failed first is what is reported.
    }
    throw;
  }
  Naming(backup, [&] { files.CloseFile(copy, false); });
}

// A copy that an interrupted run left half made under `partial` goes; anything else there is
// not the program's to take away. True when there was one.
bool RemoveUnfinishedCopy(Files& files, const std::string& partial,
                          const BackupOriginal& original) {
  const Files::NameStatus status = files.StatusOf(partial);
  if (status.kind == Kind::kMissing) return false;
  if (status.kind != Kind::kRegular) {
    Refuse(partial, "something that is no copy stands where the unfinished copy goes");
  }
  if (!OfThisUserOrTheOriginals(files, status, original)) {
    Refuse(partial, "another user's file stands where the unfinished copy goes");
  }
  Naming(partial, [&] { files.DeleteFile(partial, status.identity); });
  return true;
}

// The copy under `partial` until it is whole, then renamed; the name it ends up under must be
// the file made. The copy stays open until that is known, so that no other file can be given
// its identity meanwhile (a file system hands a freed one out again).
void MakeNamedCopy(Files& files, const BackupOriginal& original, const std::string& backup) {
  const std::string partial = PartialNameOf(backup);
  Files::OpenedFile copy;
  Naming(partial, [&] {
    copy = files.OpenFile(partial, Files::Access::kCreateNew, Files::Scope::kInsideFolder);
  });
  bool renamed = false;
  try {
    Naming(partial, [&] {
      CopyFile(files, original, copy.handle);
      files.RenameFile(partial, backup);
      renamed = true;
      const Files::NameStatus made = files.StatusOf(backup);
      if (made.kind != Kind::kRegular || made.identity != copy.identity) {
        Fail(kAccessDenied, backup, "another file took the copy's place while it was being made");
      }
      files.CloseFile(std::exchange(copy.handle, -1), false);
    });
  } catch (const PlatformFailure&) {
    try {
      if (copy.handle >= 0) files.CloseFile(copy.handle, false);
      if (!renamed) files.DeleteFile(partial, copy.identity);
    } catch (const PlatformFailure&) {
      // What failed first is what is reported.
    }
    throw;
  }
}

}  // namespace

std::optional<BackupNames> MakeBackupCopy(Files& files, const BackupOriginal& original,
                                          const FileIdentity& patch_file) {
  const std::string backup = BackupNameOf(original.path);
  bool kept = false;
  Naming(backup, [&] { kept = HasEarlierCopy(files, backup, original, patch_file); });
  if (kept) return std::nullopt;
  if (original.may_be_half_written) {
    Fail(kAccessDenied, original.path, kHalfWrittenCopy);
  }
  // What an interrupted run left half made is never taken for a copy; it goes.
  BackupNames names{backup, std::nullopt};
  const std::string partial = PartialNameOf(backup);
  if (RemoveUnfinishedCopy(files, partial, original)) names.removed = partial;
  Files::OpenedFile unnamed;
  Naming(backup, [&] { unnamed = files.CreateUnnamedFile(); });
  if (unnamed.handle >= 0) {
    MakeUnnamedCopy(files, original, unnamed.handle, backup);
  } else {
    MakeNamedCopy(files, original, backup);
  }
  // The copy's name is on the disk before the original is changed.
  Naming(backup, [&] { files.SyncFolder(); });
  return names;
}

}  // namespace mendex
