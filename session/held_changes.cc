#include "session/held_changes.h"

#include <algorithm>
#include <utility>

#include "io/file_table.h"
#include "platform/failure.h"
#include "platform/held_signals.h"
#include "session/backup_copy.h"
#include "session/run_record.h"

namespace mendex {
namespace {

// The digest of the patch file `path`, which must still be the file `identity`.
std::string DigestOfPatchFile(Files& disk, const std::string& path, const FileIdentity& identity) {
  const Files::OpenedFile patch = disk.OpenFile(path, Files::Access::kRead, Files::Scope::kAnyPath);
  if (patch.identity != identity) {
    disk.CloseFile(patch.handle, false);
    Fail(kAccessDenied, path, "it is no longer the patch file the run read");
  }
  std::string digest = DigestOfFile(disk, patch.handle);
  disk.CloseFile(patch.handle, false);
  return digest;
}

// Whether `change` concerns one of the files `seen`.
bool OfTargets(const MemoryFiles::DiskChange& change, const std::vector<FileSeen>& seen) {
  return std::any_of(seen.begin(), seen.end(),
                     [&](const FileSeen& file) { return file.identity == change.identity; });
}

}  // namespace

HeldChanges::HeldChanges(Host disk, MemoryFiles& held, bool keep_copies,
                         std::function<void(const std::string&)> tell)
    : disk_(disk.files),
      signals_(disk.signals),
      held_(held),
      keep_copies_(keep_copies),
      tell_(std::move(tell)) {
  held_.KeepReplacedBytes();
}

void HeldChanges::Commit(const std::vector<FileSeen>& seen, const std::string& patch_path,
                         const FileIdentity& patch_identity,
                         const std::function<bool(const FileIdentity&)>& may_be_half_written) {
  std::vector<Change> changes = held_.ChangesToDisk();
  changes.erase(std::remove_if(changes.begin(), changes.end(),
                               [&](const Change& change) { return !OfTargets(change, seen); }),
                changes.end());
  disk_.LockFolder();
  RunRecord record(
      disk_,
      PatchFileOfRun{[&] { return DigestOfPatchFile(disk_, patch_path, patch_identity); },
                     patch_path, patch_identity},
      tell_);
  // A run with nothing to write has still completed: an earlier run of this patch file that a
  // kill cut is settled by it, and its record goes, as after a plain run.
  const auto make_durable = [&](const FileIdentity& identity) {
    return MakeDurable(disk_, identity, seen);
  };
  if (changes.empty()) {
    committed_ = true;
    return record.Finish(true, seen, make_durable);
  }
  RequireUnchanged(changes);
  try {
    CopyRecordAndWrite(changes, record, patch_identity, may_be_half_written);
  } catch (...) {
    if (left_changes_) record.LeftBlockCut();
    record.Finish(false);
    throw;
  }
  committed_ = true;
  for (const Change& change : changes) written_.push_back(change.path);
  record.Finish(true, seen, make_durable);
}

void HeldChanges::CopyRecordAndWrite(
    const std::vector<Change>& changes, RunRecord& record, const FileIdentity& patch_identity,
    const std::function<bool(const FileIdentity&)>& may_be_half_written) {
  record.Prepare();
  for (const Change& change : changes) {
    RequireNoOtherRunOn(
        record, change.identity, [&] { return disk_.FileSize(change.disk_handle); }, change.path);
  }
  for (const Change& change : changes) {
    if (keep_copies_) {
      const std::optional<BackupNames> copy =
          MakeBackupCopy(disk_,
                         BackupOriginal{change.disk_handle, change.path, change.identity,
                                        may_be_half_written(change.identity)},
                         patch_identity);
      if (copy) copies_made_.push_back(copy->made);
    }
    record.BeforeFirstWrite(change.disk_handle, change.identity, change.path, change.disk_size);
  }
  WriteAll(changes);
}

void HeldChanges::RequireUnchanged(const std::vector<Change>& changes) {
  std::string held;
  for (const Change& change : changes) {
    if (IdentityUnderName(disk_, change.path) != change.identity) {
      Fail(kAccessDenied, change.path, "it is no longer the file under its name");
    }
    if (disk_.FileSize(change.disk_handle) != change.disk_size) {
      Fail(kReadPastEnd, change.path, "its length has changed since the run checked it");
    }
    for (const MemoryFiles::Stretch& stretch : change.stretches) {
      held.assign(stretch.size, '\0');
      held.resize(disk_.ReadAt(change.disk_handle, stretch.offset, held.data(), held.size()));
      if (held != change.ReplacedOf(stretch)) {
        Fail(kAccessDenied, change.path, "another program has changed it since the run checked it");
      }
    }
  }
}

void HeldChanges::WriteAll(const std::vector<Change>& changes) {
  const HeldSignals held(signals_);
  std::size_t written = 0;  // stretches, counted over every file in order
  try {
    for (const Change& change : changes) {
      for (const MemoryFiles::Stretch& stretch : change.stretches) {
        ++written;  // a write that fails may have written some of its bytes
        Naming(change.path,
               [&] { disk_.WriteAt(change.disk_handle, stretch.offset, change.BytesOf(stretch)); });
        if (disk_.FileSize(change.disk_handle) != change.disk_size) {
          Fail(kReadPastEnd, change.path, "its length changed while it was written");
        }
      }
      Naming(change.path, [&] { disk_.SyncFile(change.disk_handle); });
    }
  } catch (const PlatformFailure&) {
    left_changes_ = !PutBack(changes, written);
    throw;
  }
}

bool HeldChanges::PutBack(const std::vector<Change>& changes, std::size_t count) {
  // The stretches go back last first, so that what a kill in the middle leaves is the start of
  // the writes as they were made: a state the record's next run can finish.
  std::vector<std::pair<const Change*, const MemoryFiles::Stretch*>> written;
  for (const Change& change : changes) {
    for (const MemoryFiles::Stretch& stretch : change.stretches) {
      if (written.size() < count) written.emplace_back(&change, &stretch);
    }
  }
  bool whole = true;
  for (auto at = written.rbegin(); at != written.rend(); ++at) {
    try {
      disk_.WriteAt(at->first->disk_handle, at->second->offset, at->first->ReplacedOf(*at->second));
    } catch (const PlatformFailure&) {
      whole = false;  // the first failure is the one reported; the others still go back
    }
  }
  for (const Change& change : changes) {
    try {
      disk_.SyncFile(change.disk_handle);
    } catch (const PlatformFailure&) {
      whole = false;
    }
  }
  return whole;
}

}  // namespace mendex
