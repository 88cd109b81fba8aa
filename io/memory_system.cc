/*
 * Serves opens, reads, writes, renames and deletes from a table of names in memory, fetching a
 * disk file's bytes only when they are asked for. Find turns a path into a held file, opening it
 * on the disk at first use; OpenFile hands out a memory handle, and calls on that handle reach the
 * same held file through Open. Names and handles share ownership of it, so a handle goes on
 * working after its name is deleted or moved. A disk file's changes stay in `written`, laid over
 * the disk's bytes at each read.
 */
#include "io/memory_system.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

#include "platform/failure.h"
#include "platform/failure_reasons.h"

namespace mendex {
namespace {

// "./A.EXE" and "A.EXE" name the same file.
std::string Normalized(std::string path) {
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  // Repeated prefixes go too: "././A.EXE" gives "A.EXE", and "./" gives an empty string, which
  // ListDirectory relies on.
  return path;
}

}  // namespace

MemoryFiles::~MemoryFiles() {
  // Several names may share one held file, and its disk handle must be closed once only.
  std::set<HeldFile*> closed;
  for (auto& [path, name] : names_) {
    HeldFile* file = name.file.get();
    if (file->disk_handle < 0 || !closed.insert(file).second) continue;
    try {
      disk_->CloseFile(file->disk_handle, false);
    } catch (const PlatformFailure&) {
      // Only read from: there is nothing to lose.
    }
  }
}

void MemoryFiles::PutFile(const std::string& path, const std::string& bytes) {
  auto file = std::make_shared<HeldFile>();
  file->identity = NewIdentity();
  file->size = static_cast<std::int64_t>(bytes.size());
  file->bytes = bytes;
  // A handle already open on the file this name had keeps that older file, through its own shared
  // pointer.
  names_[Normalized(path)] = Name{std::move(file), true};
}

std::optional<std::string> MemoryFiles::Contents(const std::string& path) {
  HeldFile* file = Find(path);
  if (file == nullptr) return std::nullopt;
  // Reading through a handle lets ReadAt join the disk's bytes with the writes over them. An empty
  // file gives an empty string, not nullopt.
  const int handle = OpenFile(path, Access::kRead, Scope::kAnyPath).handle;
  std::string bytes(static_cast<std::size_t>(file->size), '\0');
  bytes.resize(ReadAt(handle, 0, bytes.data(), bytes.size()));
  CloseFile(handle, false);
  return bytes;
}

std::vector<MemoryFiles::DiskChange> MemoryFiles::ChangesToDisk() {
  std::vector<DiskChange> changes;
  std::set<const HeldFile*> told;
  for (const auto& [path, name] : names_) {
    const HeldFile& file = *name.file;
    if (file.disk_handle < 0 || file.written.Empty() || !told.insert(&file).second) continue;
    DiskChange change{path, file.disk_handle, file.identity, file.disk_size, {}, {}, {}};
    std::size_t count = 0;
    // The first pass gathers the bytes and counts the stretches, so that `replaced` can be sized
    // before the second pass fills it. With "XY" written at 2 and "Z" at 20, `bytes` is "XYZ" and
    // the stretches are {2, 0, 2} and {20, 2, 1}.
    file.written.ForEachStretch([&](std::int64_t, std::string_view bytes) {
      ++count;
      change.bytes += bytes;
    });
    change.stretches.reserve(count);
    change.replaced.assign(change.bytes.size(), '\0');
    std::size_t at = 0;
    file.written.ForEachStretch([&](std::int64_t offset, std::string_view bytes) {
      char* const replaced = change.replaced.data() + at;
      // Once replaced bytes are kept, every byte written over the disk's has them kept.
      if (!keep_replaced_) ReadDisk(file.disk_handle, offset, replaced, bytes.size());
      file.replaced.CopyOver(offset, replaced, bytes.size());
      change.stretches.push_back(Stretch{offset, at, bytes.size()});
      at += bytes.size();
    });
    changes.push_back(std::move(change));
  }
  return changes;
}

MemoryFiles::HeldFile* MemoryFiles::Find(const std::string& path, Access access, Scope scope) {
  const std::string key = Normalized(path);
  // A held name is answered without asking the disk, even for another access: the disk handle
  // keeps the access of its first open. A deleted name ends here as missing.
  if (const auto held = names_.find(key); held != names_.end()) {
    return held->second.exists ? held->second.file.get() : nullptr;
  }
  if (disk_ == nullptr) return nullptr;
  const bool reads_only = access == Access::kRead || access == Access::kReadOrProbe;
  // A name that a probe or a create may find missing is probed on the disk, so that a folder
  // the disk would not let a file be made in is refused here as it is there.
  const bool probes = access != Access::kRead && access != Access::kReadWrite;
  // A create is asked of the disk as kReadWriteProbe, so the disk is never told to make the file.
  const Access on_disk = probes ? (reads_only ? Access::kReadOrProbe : Access::kReadWriteProbe)
                                : (reads_only ? Access::kRead : Access::kReadWrite);
  OpenedFile opened;
  try {
    opened = disk_->OpenFile(key, on_disk, scope);
  } catch (const PlatformFailure& failure) {
    // Only a missing file becomes nullptr, which leaves OpenFile to choose between failing,
    // probing and creating. Other refusals reach the caller as the disk gave them.
    if (failure.number == kFileNotFound) return nullptr;
    throw;
  }
  if (opened.handle == kNoFile) return nullptr;
  // Another name of a file already held is that file.
  for (auto& [other_path, other] : names_) {
    if (other.file->disk_handle >= 0 && other.file->identity == opened.identity) {
      disk_->CloseFile(opened.handle, false);
      // Deleted names are compared as well, so another link to the same disk file still finds the
      // changes held. The insertion leaves `other` valid, as std::map does not move its elements.
      names_[key] = Name{other.file, true};
      return other.file.get();
    }
  }
  auto file = std::make_shared<HeldFile>();
  file->identity = opened.identity;
  file->disk_handle = opened.handle;
  // The length is taken once. If the disk's file grows later, the added bytes are not shown.
  file->disk_size = disk_->FileSize(opened.handle);
  file->size = file->disk_size;
  HeldFile* found = file.get();
  names_[key] = Name{std::move(file), true};
  return found;
}

MemoryFiles::HeldFile& MemoryFiles::Open(int handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) Fail(kBadFileNumber);
  return *open->second;
}

Files::OpenedFile MemoryFiles::OpenFile(const std::string& path, Access access, Scope scope) {
  // Refused before the name can become a key or reach the disk.
  if (path.find('\0') != std::string::npos) Fail(kAccessDenied);
  OpenedFile opened;
  HeldFile* file = Find(path, access, scope);
  // Find also gives nullptr when the disk has something of this name that the probe did not open,
  // so a create asks StatusOf as well. A name deleted in memory is still in `names_` and skips
  // this: it is free again, whatever the disk holds.
  const bool taken_on_disk = file == nullptr && access == Access::kCreateNew && disk_ != nullptr &&
                             !names_.count(Normalized(path)) &&
                             disk_->StatusOf(Normalized(path)).kind != NameStatus::Kind::kMissing;
  if ((file != nullptr || taken_on_disk) && access == Access::kCreateNew) {
    Fail(kOtherSystemFailure, path, reasons::kNameTaken);
  }
  if (file == nullptr) {
    if (access == Access::kRead || access == Access::kReadWrite) Fail(kFileNotFound);
    if (access == Access::kReadOrProbe || access == Access::kReadWriteProbe) return {kNoFile, {}};
    auto created = std::make_shared<HeldFile>();
    created->identity = NewIdentity();
    file = created.get();
    names_[Normalized(path)] = Name{std::move(created), true};
    opened.created = true;
  }
  opened.handle = next_handle_++;
  opened.identity = file->identity;
  // Find or the creation above has left an entry under this key, so the lookup does not add an
  // empty one.
  handles_[opened.handle] = names_[Normalized(path)].file;
  return opened;
}

std::int64_t MemoryFiles::FileSize(int handle) { return Open(handle).size; }

std::size_t MemoryFiles::ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  const HeldFile& file = Open(handle);
  if (offset < 0 || offset >= file.size) return 0;
  // A read is cut at the file's present end: with size 10, offset 8 and count 15, n is 2.
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(file.size - offset, static_cast<std::int64_t>(count)));
  if (file.disk_handle < 0) {
    file.bytes.copy(buffer, n, static_cast<std::size_t>(offset));
    return n;
  }
  // The order matters: zeros, then the disk's bytes, then the writes. A write past the disk's end
  // leaves a gap that neither of the later steps fills, and it must read as zeros.
  std::memset(buffer, 0, n);
  if (offset < file.disk_size) {
    const auto from_disk = static_cast<std::size_t>(
        std::min<std::int64_t>(file.disk_size - offset, static_cast<std::int64_t>(n)));
    ReadDisk(file.disk_handle, offset, buffer, from_disk);
  }
  file.written.CopyOver(offset, buffer, n);
  return n;
}

void MemoryFiles::ReadInOrderTo(int handle, std::int64_t end) {
  const HeldFile& file = Open(handle);
  if (disk_ != nullptr && file.disk_handle >= 0) disk_->ReadInOrderTo(file.disk_handle, end);
}

void MemoryFiles::ReadDisk(int disk_handle, std::int64_t offset, char* buffer, std::size_t count) {
  // The views are asked for at each read, so a disk that starts to offer them later is followed.
  FileViews* const views = disk_->Views();
  if (views == nullptr || !views->ReadFromView(disk_handle, offset, buffer, count)) {
    disk_->ReadAt(disk_handle, offset, buffer, count);
  }
}

FileViews* MemoryFiles::Views() {
  // FileViews is a private base, so only a member can turn `this` into one; callers reach
  // ReadFromView through this pointer.
  return disk_ != nullptr && disk_->Views() != nullptr ? this : nullptr;
}

bool MemoryFiles::ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  const HeldFile& file = Open(handle);
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  // Only bytes the disk's file holds, and that the file still reaches, come from its view.
  if (file.disk_handle < 0 || offset < 0 || end > file.disk_size || end > file.size) return false;
  if (!disk_->Views()->ReadFromView(file.disk_handle, offset, buffer, count)) return false;
  file.written.CopyOver(offset, buffer, count);
  return true;
}

void MemoryFiles::WriteAt(int handle, std::int64_t offset, std::string_view bytes) {
  HeldFile& file = Open(handle);
  if (offset < 0) Fail(kInvalidArgument);
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  if (file.disk_handle >= 0) {
    if (keep_replaced_ && offset < file.disk_size) {
      // What the disk holds there, unless an earlier write kept it already.
      std::string replaced(static_cast<std::size_t>(std::min(end, file.disk_size) - offset), '\0');
      ReadDisk(file.disk_handle, offset, replaced.data(), replaced.size());
      // Bytes kept earlier are laid over the fresh read before it is stored, so the first ones
      // kept win even if the disk has changed since.
      file.replaced.CopyOver(offset, replaced.data(), replaced.size());
      file.replaced.Write(offset, replaced);
    }
    file.written.Write(offset, bytes);
  } else {
    if (end > static_cast<std::int64_t>(file.bytes.size())) {
      file.bytes.resize(static_cast<std::size_t>(end));
    }
    file.bytes.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
  }
  // A write inside the file leaves its length alone, and even an empty write past the end
  // lengthens it.
  file.size = std::max(file.size, end);
}

void MemoryFiles::CloseFile(int handle, bool) {
  // Only the memory handle goes. The disk handle stays open for later reads and for ChangesToDisk.
  if (handles_.erase(handle) == 0) Fail(kBadFileNumber);
}

void MemoryFiles::DeleteFile(const std::string& path, const FileIdentity& identity) {
  HeldFile* file = Find(path);
  // With another identity nothing is deleted and nothing fails. The entry stays, marked as gone,
  // to hide the disk's file.
  if (file != nullptr && file->identity == identity) names_[Normalized(path)].exists = false;
}

Files::OpenedFile MemoryFiles::CreateUnnamedFile() {
  return {};  // the caller makes a named file, which the disk is asked about
}

void MemoryFiles::NameFile(int, const std::string& path) {
  Fail(kOtherSystemFailure, path, "no unnamed files here");
}

Files::NameStatus MemoryFiles::StatusOf(const std::string& path) {
  const auto held = names_.find(Normalized(path));
  if (held == names_.end()) return disk_ != nullptr ? disk_->StatusOf(path) : NameStatus{};
  if (!held->second.exists) return NameStatus{};
  NameStatus status = held->second.file->facts;
  // These three are set after the copy of `facts`, so SetNameFacts cannot alter them.
  status.kind = NameStatus::Kind::kRegular;
  status.identity = held->second.file->identity;
  status.size = held->second.file->size;
  return status;
}

void MemoryFiles::SetNameFacts(const std::string& path, const NameStatus& facts) {
  HeldFile* file = Find(path);
  if (file == nullptr) Fail(kFileNotFound, path, "no such file");
  file->facts = facts;
}

void MemoryFiles::LockFolder() {
  // Counted before the refusal, so refused requests count too.
  ++folder_locks;
  if (folder_held_elsewhere) Fail(kAccessDenied, {}, reasons::kAnotherRunAtWork);
}

void MemoryFiles::RenameFile(const std::string& from, const std::string& to) {
  if (Find(from) == nullptr) Fail(kFileNotFound, from, "no such file");
  if (Find(to) != nullptr) Fail(kOtherSystemFailure, to, reasons::kNameTaken);
  Name& moved = names_[Normalized(from)];
  // Adding the new name leaves the reference `moved` valid. The old name stays as deleted, so that
  // the disk's file does not show through it.
  names_[Normalized(to)] = Name{moved.file, true};
  moved.exists = false;
}

void MemoryFiles::ReplaceFile(const std::string& from, const std::string& to) {
  if (Find(from) == nullptr) Fail(kFileNotFound, from, "no such file");
  Find(to);  // a disk file of that name is read through first, so that it is gone after
  Name& moved = names_[Normalized(from)];
  names_[Normalized(to)] = Name{moved.file, true};
  moved.exists = false;
}

void MemoryFiles::EnterFolder(const std::string& path) {
  if (disk_ == nullptr) Fail(kPathNotFound, path, "no such folder");
  // Held names are relative to the folder and would name other files after the change. Deleted
  // names count as held here.
  if (!names_.empty()) Fail(kOtherSystemFailure, path, "files are held of the folder left");
  disk_->EnterFolder(path);
}

std::vector<std::string> MemoryFiles::ListDirectory(const std::string& path) {
  std::set<std::string> names;
  if (disk_ != nullptr) {
    for (const std::string& name : disk_->ListDirectory(path)) names.insert(name);
  }
  // "." becomes "./" and then nothing; "SUB" becomes "SUB/" and is listed from the disk alone.
  if (Normalized(path + "/").empty()) {  // the current directory: the held files are there
    for (const auto& [name, held] : names_) {
      if (name.find('/') != std::string::npos) continue;
      if (held.exists) {
        names.insert(name);
      } else {
        // The disk still lists a file deleted only in memory.
        names.erase(name);
      }
    }
  }
  return {names.begin(), names.end()};
}

}  // namespace mendex
