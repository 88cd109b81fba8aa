// The System of a Linux process: its standard streams, its file system and its signals. What
// it needs of Linux beyond POSIX: openat2 (names that stay in the folder), O_TMPFILE (files
// without a name), renameat2 and /proc/self/fd. The signals are POSIX's (posix_signals.h).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_file_view.h"
#include "platform/posix_signals.h"
#include "platform/system.h"

namespace mendex {

class LinuxSystem final : public System, private FileViews {
 public:
  // Relative paths are resolved against `directory_fd` (by default the current directory), so
  // that a test can run the program on a directory of its own without changing the process's.
  explicit LinuxSystem(int directory_fd = AT_FDCWD);
  ~LinuxSystem() override;
  LinuxSystem(const LinuxSystem&) = delete;
  LinuxSystem& operator=(const LinuxSystem&) = delete;

  void WriteOutput(std::string_view bytes) override;
  InputLine ReadInputLine(std::string* line) override;
  bool InputIsTerminal() override;
  bool OutputIsTerminal() override;
  bool ErrorIsTerminal() override;
  bool TerminalShowsUtf8() override;
  void WriteError(std::string_view message) noexcept override;
  // A terminal clears at ESC "[H" ESC "[2J", written as any other output.
  void ClearScreen() override { WriteOutput("\x1b[H\x1b[2J"); }

  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override;
  std::int64_t FileSize(int handle) override;
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  // Reads follow the spacing of the work: the file's bytes are taken from its view (a shared
  // mapping, made once, as long as the file is then) only in a stretch of kViewStretch bytes
  // that has been asked for kReadsBeforeView reads already, once the file has been read
  // kDenseReads times for each of its stretches; before that, only in a stretch that has been
  // asked for kReadsBeforeViewAlone reads. A read far from the others goes to the file for its
  // own bytes: the first fault in a stretch of a mapping (which maps the whole stretch), and
  // taking it down, cost more than a few reads; a stretch that a dozen blocks or more fall in
  // makes up for it many times over, and a few in each stretch do not.
  bool ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  static constexpr std::int64_t kViewStretch = 64 * 1024;
  static constexpr int kReadsBeforeView = 3;
  static constexpr int kReadsBeforeViewAlone = 16;
  static constexpr int kDenseReads = 4;
  // Writes into a stretch that the view has been read from go through the view, which costs no
  // system call and can never make the file longer; others are a pwrite.
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override;
  bool ViewShowsReach(int handle, std::int64_t end) override;
  FileViews* Views() override { return this; }
  void CloseFile(int handle, bool flush_to_storage) override;
  void DeleteFile(const std::string& path, const FileIdentity& identity) override;
  void CopyAttributes(int from, int to) override;
  void SyncFile(int handle) override;
  void SyncFolder() override;
  OpenedFile CreateUnnamedFile() override;
  void NameFile(int handle, const std::string& path) override;
  NameStatus StatusOf(const std::string& path) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  void ReplaceFile(const std::string& from, const std::string& to) override;
  void GiveUsualRights(int handle) override;
  std::vector<std::string> ListDirectory(const std::string& path) override;
  void EnterFolder(const std::string& path) override;

  // Signals are held by masking them for the first holds of a process, and after those by
  // handlers that only take note of them, installed once: holding and releasing then cost no
  // system call.
  void LockFolder() override;
  void HoldSignals() override;
  void ReleaseSignals() noexcept override;

  // Resolves names inside the folder as a kernel without openat2 must: a link is followed only
  // when it names another entry of the same folder, and refused otherwise. For tests.
  void ResolveWithoutOpenat2() { openat2_works_ = false; }
  // Takes every read of a file from its view. For tests.
  void ViewFromTheFirstRead() { view_at_once_ = true; }
  // Makes no unnamed file, as on a file system without them (a network one, say). For tests.
  void WithoutUnnamedFiles() { unnamed_files_ = false; }

 private:
  // Opens `path` with `flags` (and `mode`, when creating), within `scope`; -1 with errno set
  // when that fails. A link that leads out of the folder fails with EXDEV.
  int OpenWithin(const std::string& path, int flags, mode_t mode, Scope scope);
  // The same inside the folder where openat2 is missing: links between entries of the folder
  // are followed one at a time, any other link fails with EXDEV.
  int OpenInsideStepByStep(const std::string& path, int flags, mode_t mode);
  // Throws the failure for `error_number`, raised by an operation on `path`.
  [[noreturn]] void FailForPath(int error_number, const std::string& path, Scope scope);
  // Opens `path` where the name itself is a regular file (of the folder, inside it); nothing
  // where it is missing, a link or no regular file, for the longer way that follows links.
  std::optional<OpenedFile> OpenRegularEntry(const std::string& path, Access access, Scope scope);
  // The regular file `fd` just opened under `path`, which must be the file `expected`.
  OpenedFile Opened(int fd, const std::string& path, Access access, const FileIdentity& expected);
  // Creates `path` as a new, empty regular file.
  OpenedFile CreateRegularFile(const std::string& path, Access access, Scope scope);
  // Fails as creating a new regular file under the missing name `path` would, and returns
  // where it would succeed; no file is left, and none appears to other programs but briefly
  // where the file system has no unnamed files.
  void ProbeCreatable(const std::string& path, Scope scope);
  // Whether the folder is one that others may write and that only lets owners remove their
  // names (sticky, as the shared temporary folder is). There a link is followed only when it
  // belongs to the user or to the folder's owner, as the kernel's protected_symlinks would
  // have it, whether or not the machine turns that on.
  bool FolderIsShared();
  // Whether the link `name` of the folder may be followed; where not, why is kept for the
  // failure that follows.
  bool MayFollowLink(const std::string& name);
  // Fails when the last component of `path`, a name of any folder, is a link that must not be
  // followed by that rule.
  void RequireFollowableLastLink(const std::string& path);
  // The same for every component of `path`: each folder on the way, and the name.
  void RequireFollowableLinks(const std::string& path);
  // Whether a name of the folder of `path` that belongs to `owner` (not the user) may be taken
  // as one the user put there: the folder is not shared, or `owner` is the folder's owner.
  bool TrustedWhereItIs(const std::string& path, uid_t owner);
  // An unnamed file in `folder`, open for reading and writing; -1 with errno set where none
  // can be had.
  int OpenUnnamedWithin(const std::string& folder, Scope scope);
  // A descriptor of the folder, for calls that need one.
  int FolderDescriptor();
  // The user the program runs as, asked once.
  uid_t UserId();

  int directory_fd_;
  bool owns_directory_fd_ = false;  // it was opened by EnterFolder, and is closed here
  int current_folder_fd_ = -1;      // opened when first needed, where directory_fd_ is AT_FDCWD
  bool openat2_works_ = true;       // until the kernel says otherwise
  bool unnamed_files_ = true;       // O_TMPFILE is tried
  std::optional<bool> folder_is_shared_;
  bool folder_locked_ = false;  // this process holds the folder (or cannot, and goes on)
  uid_t folder_owner_ = 0;
  std::string refused_link_;  // why the last link was not followed, until it is reported
  std::optional<uid_t> user_id_;
  std::optional<bool> input_is_terminal_;
  std::optional<bool> output_is_terminal_;
  std::optional<bool> error_is_terminal_;
  std::optional<bool> terminal_shows_utf8_;
  // By descriptor, for a file that OpenFile opened: its length then, whether it is open for
  // writing, how many reads each stretch of it has been asked for (kViewed once the view has
  // served one), and the view once it is made (empty where it cannot be had).
  struct ViewSlot {
    static constexpr std::uint8_t kViewed = 255;
    std::int64_t length = -1;  // -1: not a file that OpenFile opened
    bool writable = false;
    std::vector<std::uint8_t> reads;  // by stretch, up to the count that moves it to the view
    std::int64_t reads_in_all = 0;    // of stretches not yet read from the view
    std::optional<PosixFileView> view;

    // Counts a read at `offset`, and tells whether it is to come from the view (every read,
    // where `at_once`).
    bool TakesFromView(std::int64_t offset, bool at_once);
    // Whether the view has served a read of the stretch of `offset`.
    bool Viewed(std::int64_t offset) const;
  };
  // The slot of `handle`, made when OpenFile opens a file (`length` as the open found it).
  void NoteOpened(int handle, std::int64_t length, bool writable);
  // The slot of a handle that OpenFile opened, or null.
  ViewSlot* SlotOf(int handle);
  // Maps the file open as `handle`, as long as it is now: off the path of every read.
  void MakeView(ViewSlot& viewed, int handle);
  // Fails unless the file open as `handle` reaches `end`, after a write through the view that
  // met a page it could not have.
  void RequireReachAfterFault(int handle, std::int64_t end);
  std::vector<ViewSlot> views_;
  bool view_at_once_ = false;
};

// What the process is started with: its arguments as they are, the program's name left out.
// (Every one of them here; another system may find an argument it cannot take.)
ProgramArguments CommandLineArguments(int argc, char** argv);

}  // namespace mendex
