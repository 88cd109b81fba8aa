// The file system of the programs in a web page: the files the page hands over (those the user
// picked or dropped, or the files of a folder the user opened), as a PageFolder, which a run
// only reads. Each run of a program goes over it as a BrowserSystem (io/browser_run.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace mendex {

// The files a page has handed over: a folder of names (and names under its sub-folders,
// "fixed/A.EXE"), each listed with its length, and its bytes read once the page has them. It
// is only read: a run changes nothing in it, so that every run of a program starts from the
// same files.
class PageFolder final : public Files {
 public:
  // The device number of the page's files, which no file in memory has.
  static constexpr std::uint64_t kDevice = 0x70616765;  // "page"

  // Lists a file of `size` bytes under `path`, in place of one of that path, its bytes not read.
  void List(const std::string& path, std::int64_t size);
  // The room for the bytes of the listed file `path`, as many as it was listed with, which the
  // page is to fill; nullptr when no such file is listed. Until then it is held as unread.
  char* Load(const std::string& path);
  // The page could not read `path`: opening it fails as a read of a disk that fails does (72).
  void MarkUnreadable(const std::string& path);

  // The bytes of `path` when they are loaded, or nullptr.
  const std::string* BytesOf(const std::string& path) const;
  // From now on each reading of a file of `paths` in order, as a run reads its patch file from
  // start to end (ReadInOrderTo), tells `told` how far the run has come through them all: a
  // reading of one reaches past the whole of those before it in `paths`, out of all their
  // sizes (a check of several patch files reads them one after the other). Other reads are
  // not told: the search for a file's line ends and the digest that the run's record takes
  // read it from the start again. Files not listed count for nothing, a file listed twice
  // once; no path, or none listed, watches none.
  using ReadWatcher = void (*)(std::int64_t read_to, std::int64_t size);
  void WatchReads(const std::vector<std::string>& paths, ReadWatcher told);
  // The files that a run tried to open before their bytes were loaded (failure 71, the drive
  // not being ready), each once, in the order asked: that run is to be made again once they
  // are. Forgotten when a run starts.
  const std::vector<std::string>& unread_asked_for() const { return unread_asked_for_; }
  // A run starts: the files the last one asked for are forgotten.
  void BeginRun() { unread_asked_for_.clear(); }

  // Opens a listed file, for reading or for reading and writing (written in memory above);
  // nothing is ever created, written, renamed or deleted here (failure 70).
  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override;
  std::int64_t FileSize(int handle) override;
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  void ReadInOrderTo(int handle, std::int64_t end) override;
  void WriteAt(int, std::int64_t, std::string_view) override;
  void CloseFile(int handle, bool flush_to_storage) override;
  void DeleteFile(const std::string& path, const FileIdentity& identity) override;
  // The page's files have no owner, permissions or times, and no disk to reach; nothing is
  // made here.
  void CopyAttributes(int, int) override {}
  void SyncFile(int) override {}
  void SyncFolder() override {}
  OpenedFile CreateUnnamedFile() override { return {}; }
  void NameFile(int, const std::string& path) override;
  NameStatus StatusOf(const std::string& path) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  void ReplaceFile(const std::string& from, const std::string& to) override;
  void GiveUsualRights(int) override {}  // the page's files have no rights of their own
  std::vector<std::string> ListDirectory(const std::string& path) override;
  // The page's files are one folder: there is none to enter.
  void EnterFolder(const std::string& path) override;

  void LockFolder() override {}  // one page runs one program at a time

 private:
  enum class State { kUnread, kLoaded, kUnreadable };
  struct File {
    FileIdentity identity;
    std::int64_t size = 0;
    State state = State::kUnread;
    std::string bytes;  // once loaded
  };

  const File& Open(int handle) const;

  std::map<std::string, File> files_;  // by path
  std::map<int, const File*> handles_;
  std::vector<std::string> unread_asked_for_;
  std::vector<std::string> watched_;  // in the order they are read
  ReadWatcher told_ = nullptr;
  int next_handle_ = 1;
  std::uint64_t next_identity_ = 1;
};

}  // namespace mendex
