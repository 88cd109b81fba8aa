// The System of the programs in a web page. The page hands over its files (those the user
// picked or dropped, or the files of a folder the user opened) as a PageFolder; each run of
// a program is a BrowserSystem over it, which holds every change in memory, takes the lines
// the user has typed so far as its input, and keeps what the run printed, in order. The page
// then takes what the run left behind: the transcript to show, the files to offer or to
// write back.
//
// A page cannot wait for the user, nor for a file to be read, in the middle of a run: a run
// goes from start to end at once. So a run that reads a line past the answers given, or opens
// a file whose bytes the page has not read yet, notes it and goes on as its input or its file
// lets it; the page drops that run, gets the answer or the bytes, and runs the program again
// from the start, with the same files and one answer more. The program reads nothing else,
// so the new run does exactly what the dropped one did, up to where that one had to stop.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_system.h"
#include "platform/system_wrapper.h"

namespace mendex {

// The files a page has handed over: a folder of names (and names under its sub-folders,
// "fixed/A.EXE"), each listed with its length, and its bytes read once the page has them. It
// is only read: a run changes nothing in it, so that every run of a program starts from the
// same files.
class PageFolder final : public System {
 public:
  // Lists a file of `size` bytes under `path`, in place of one of that path, its bytes not read.
  void List(const std::string& path, std::int64_t size);
  // The room for the bytes of the listed file `path`, as many as it was listed with, which the
  // page is to fill; nullptr when no such file is listed. Until then it is held as unread.
  char* Load(const std::string& path);
  // The page could not read `path`: opening it fails as a read of a disk that fails does (72).
  void MarkUnreadable(const std::string& path);

  // The bytes of `path` when they are loaded, or nullptr.
  const std::string* BytesOf(const std::string& path) const;

  // From now on each read of the file `path` tells `told` where it ended and the file's size:
  // a run reads its patch file from start to end, and the page shows how far it has come.
  // One file is watched at a time; an empty `path`, or none listed, watches none.
  using ReadWatcher = void (*)(std::int64_t read_to, std::int64_t size);
  void WatchReads(const std::string& path, ReadWatcher told);
  // The files that a run tried to open before their bytes were loaded (failure 71, the drive
  // not being ready), each once, in the order asked: that run is to be made again once they
  // are. Forgotten when a run starts.
  const std::vector<std::string>& unread_asked_for() const { return unread_asked_for_; }
  void ForgetUnreadAskedFor() { unread_asked_for_.clear(); }

  // The standard streams are the BrowserSystem's: here nothing is written and nothing is typed.
  void WriteOutput(std::string_view) override {}
  InputLine ReadInputLine(std::string* line) override;
  bool InputIsTerminal() override { return false; }
  bool OutputIsTerminal() override { return false; }
  bool ErrorIsTerminal() override { return false; }
  bool TerminalShowsUtf8() override { return false; }
  void WriteError(std::string_view) noexcept override {}
  void ClearScreen() override {}

  // Opens a listed file, for reading or for reading and writing (written in memory above);
  // nothing is ever created, written, renamed or deleted here (failure 70).
  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override;
  std::int64_t FileSize(int handle) override;
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  bool ReadFromView(int, std::int64_t, char*, std::size_t) override { return false; }
  void WriteAt(int, std::int64_t, std::string_view) override;
  bool ViewShowsReach(int, std::int64_t) override { return false; }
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

  void LockFolder() override {}   // one page runs one program at a time
  void HoldSignals() override {}  // nothing can interrupt a run in a page
  void ReleaseSignals() noexcept override {}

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
  std::string watched_;
  ReadWatcher told_ = nullptr;
  int next_handle_ = 1;
  std::uint64_t next_identity_ = 1;
};

namespace browser_system_internal {
// What a BrowserSystem holds, made before the SystemWrapper that passes the calls on to it.
struct HeldFiles {
  HeldFiles(PageFolder& folder, std::string typed) : memory(&folder, std::move(typed)) {}
  MemorySystem memory;
};
}  // namespace browser_system_internal

class BrowserSystem final : private browser_system_internal::HeldFiles, public SystemWrapper {
 public:
  // One run over the files of `folder`, with `typed` as the lines typed so far ("Y\n").
  BrowserSystem(PageFolder& folder, std::string typed);

  // Everything the run wrote to standard output and standard error, in the order written,
  // and where each piece of it ends.
  struct Piece {
    bool is_error = false;  // standard error's
    std::size_t end = 0;    // in `transcript`
  };
  const std::string& transcript() const { return transcript_; }
  const std::vector<Piece>& pieces() const { return pieces_; }
  // Whether the run read past the lines typed so far: the user has yet to answer, and the
  // transcript up to the question ends at `asked_at`.
  bool asked() const { return asked_at_.has_value(); }
  std::size_t asked_at() const { return asked_at_.value_or(transcript_.size()); }

  // What the run left in the folder (not in its sub-folders) where the page's files differ.
  // A page's file that the run wrote over in place is told by what was written over it, not
  // by a copy of it all, so that a large file with a few blocks changed costs only their
  // bytes: `size` bytes, each stretch of `written` at its offset, and around them the page's
  // file's own bytes (zeros past its end). Any other file is told by its `contents`.
  enum class ChangeKind { kChanged, kCreated, kDeleted };
  struct Change {
    std::string name;
    ChangeKind kind;
    std::string contents;  // as the run left them; empty for kDeleted, and where over_page_file
    bool over_page_file = false;
    std::int64_t size = 0;
    std::vector<MemorySystem::Stretch> stretches;  // in file order
    std::string written;                           // the stretches' bytes
  };
  std::vector<Change> Changes();
  // The bytes of the file `change` tells, whole (the page's script makes them of the page's
  // file and the stretches itself, without this copy).
  std::string ContentsOf(const Change& change) const;

  void WriteOutput(std::string_view bytes) override { Add(false, bytes); }
  void WriteError(std::string_view message) noexcept override;
  InputLine ReadInputLine(std::string* line) override;
  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override;

 private:
  void Add(bool is_error, std::string_view bytes);
  // Whether the file now under `name` may differ from the page's file of that name.
  bool MayDiffer(const std::string& name);
  // The change of `name` where it is still the page's file, written over in place (told in
  // `over`), or nothing; a change that changed nothing has no stretch and the file's size.
  std::optional<Change> WrittenOver(const std::string& name,
                                    const std::vector<MemorySystem::DiskChange>& over);

  PageFolder& folder_;
  std::string transcript_;
  std::vector<Piece> pieces_;
  std::optional<std::size_t> asked_at_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> opened_for_writing_;  // identities
};

}  // namespace mendex
