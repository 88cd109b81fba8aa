// Files that live in memory (MemoryFiles), for running the program's own routines without
// touching anything real; with a console that is scripted, a whole system in memory
// (MemorySystem).
//
// Without a disk, only the files put in memory exist. With a disk, a name not yet held is read
// through from the disk the first time it is opened, and everything done to it afterwards
// (writes, a delete, a new name) is held in memory: nothing is ever written to the disk. A
// file first opened for writing is opened for writing on the disk too, though never written
// there, so that a file the program may not write (a running program, a read-only file) is
// refused as it would be. Two names that lead to one file on the disk (a link, a hard link)
// are one file here too.
//
// What is written over a disk file is held as WrittenBytes: the memory a run takes grows with
// the bytes it writes, not with the size of the files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/scripted_streams.h"
#include "io/written_bytes.h"

namespace mendex {

class MemoryFiles : public Files, private FileViews {
 public:
  explicit MemoryFiles(Files* disk = nullptr) : disk_(disk) {}
  // Closes the disk files it read through.
  ~MemoryFiles() override;
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // Puts a file of `bytes` under `path`, in place of whatever was there.
  void PutFile(const std::string& path, const std::string& bytes);
  // The bytes of `path` as the program left them, or nothing when it does not exist.
  std::optional<std::string> Contents(const std::string& path);

  // What was written over the disk's files, to be written there later: for each file, a name
  // it was opened by, the disk's handle of it (open for writing where it was opened so), its
  // identity and length on the disk, and each stretch of bytes written over it, with the bytes
  // that stretch replaces as the disk held them when they were first written over (kept once
  // KeepReplacedBytes was called). Files made in memory are left out. The bytes of all the
  // stretches of a file stand one after the other in two strings, so that a patch of many
  // small blocks costs little more than its bytes.
  struct Stretch {
    std::int64_t offset = 0;  // in the file
    std::size_t at = 0;       // in the change's bytes and replaced
    std::size_t size = 0;
  };
  struct DiskChange {
    std::string path;
    int disk_handle = -1;
    FileIdentity identity;
    std::int64_t disk_size = 0;
    std::vector<Stretch> stretches;
    std::string bytes;
    std::string replaced;

    std::string_view BytesOf(const Stretch& stretch) const {
      return std::string_view(bytes).substr(stretch.at, stretch.size);
    }
    std::string_view ReplacedOf(const Stretch& stretch) const {
      return std::string_view(replaced).substr(stretch.at, stretch.size);
    }
  };
  std::vector<DiskChange> ChangesToDisk();
  // From now on, every write over a disk file first keeps the disk's bytes it replaces: the
  // memory taken grows by as much again as is written.
  void KeepReplacedBytes() { keep_replaced_ = true; }

  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override;
  std::int64_t FileSize(int handle) override;
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  // Told to the disk, for the file it holds beneath.
  void ReadInOrderTo(int handle, std::int64_t end) override;
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override;
  void CloseFile(int handle, bool flush_to_storage) override;
  void DeleteFile(const std::string& path, const FileIdentity& identity) override;
  // Files in memory have no owner, permissions or times, and no disk to reach.
  void CopyAttributes(int, int) override {}
  void SyncFile(int) override {}
  void SyncFolder() override {}
  // None: callers make a named file instead, whose name the disk is asked about.
  OpenedFile CreateUnnamedFile() override;
  void NameFile(int handle, const std::string& path) override;
  NameStatus StatusOf(const std::string& path) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  void ReplaceFile(const std::string& from, const std::string& to) override;
  void GiveUsualRights(int) override {}  // files in memory have no rights
  std::vector<std::string> ListDirectory(const std::string& path) override;
  // The disk's folder changes, before any file is held; without a disk there is none.
  void EnterFolder(const std::string& path) override;
  // Nothing is written to a disk, so nothing there needs holding; a test makes another run
  // hold the folder with `folder_held_elsewhere`, and counts the runs' requests.
  void LockFolder() override;
  // Where the disk has views of its files, a read of a disk file's bytes is copied from the
  // disk's view with what was written over them: no system call for a block's bytes.
  FileViews* Views() override;
  bool folder_held_elsewhere = false;
  int folder_locks = 0;
  // What a test makes StatusOf say of the file under `path` beyond its kind, its identity and
  // its size: another user's, with other links, permissions or trust.
  void SetNameFacts(const std::string& path, const NameStatus& facts);

 private:
  bool ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  bool ViewShowsReach(int, std::int64_t) override { return false; }
  // Reads `count` bytes at `offset` of the disk's file open as `disk_handle`, from the disk's
  // view of it where it has one that holds them all.
  void ReadDisk(int disk_handle, std::int64_t offset, char* buffer, std::size_t count);

  struct HeldFile {
    FileIdentity identity;       // the disk file's, or one of its own
    int disk_handle = -1;        // the disk file its bytes are read through from, if any
    std::int64_t disk_size = 0;  // that file's length
    std::int64_t size = 0;       // its length now
    std::string bytes;           // the bytes of a file held in memory only
    WrittenBytes written;        // over the disk's
    WrittenBytes replaced;       // the disk's bytes under `written`, where they are kept
    // What StatusOf says of it beyond its kind, identity and size: the user's own, unless a
    // test says otherwise.
    NameStatus facts = UsersOwn();
  };
  static NameStatus UsersOwn() {
    NameStatus facts;
    facts.is_users = true;
    return facts;
  }
  // A name and the file it names; a deleted name is kept as such, so that the disk's file of
  // that name is not read through again.
  struct Name {
    std::shared_ptr<HeldFile> file;
    bool exists = true;
  };

  // The file held under `path`, read through from the disk, opened with `access` within
  // `scope`, when it is not yet held; nullptr when there is none.
  HeldFile* Find(const std::string& path, Access access = Access::kRead,
                 Scope scope = Scope::kAnyPath);
  HeldFile& Open(int handle);
  // An identity for a file that lives in memory only, which no disk file has.
  FileIdentity NewIdentity() { return {~std::uint64_t{0}, next_identity_++}; }

  Files* disk_;
  std::map<std::string, Name> names_;                 // by path
  std::map<int, std::shared_ptr<HeldFile>> handles_;  // open handle -> its file
  int next_handle_ = 1;
  std::uint64_t next_identity_ = 1;
  bool keep_replaced_ = false;
};

// A whole system in memory: its files held as MemoryFiles hold them, its console scripted.
class MemorySystem final : public ScriptedStreams, public MemoryFiles {
 public:
  // `disk`: the files read through; `input`: what is typed.
  explicit MemorySystem(Files* disk = nullptr, std::string input = "")
      : ScriptedStreams(std::move(input)), MemoryFiles(disk) {}
};

}  // namespace mendex
