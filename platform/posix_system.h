// The System of a POSIX process: its standard streams, its file system and its signals.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/posix_file_view.h"
#include "platform/system.h"

namespace mendex {

class PosixSystem final : public System {
 public:
  // Relative paths are resolved against `directory_fd` (by default the current directory), so
  // that a test can run the program on a directory of its own without changing the process's.
  explicit PosixSystem(int directory_fd = AT_FDCWD);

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
  // A file is mapped, as long as it is then, once it has been asked for kReadsBeforeView reads:
  // the reads of a patch of a few blocks cost less than a mapping and its first faults.
  bool ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  static constexpr int kReadsBeforeView = 64;
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override;
  void CloseFile(int handle, bool flush_to_storage) override;
  void DeleteFile(const std::string& path, const FileIdentity& identity) override;
  void CopyPermissions(int from, int to) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  std::vector<std::string> ListDirectory(const std::string& path) override;

  // Signals are held by handlers that only take note of them, installed once per process at
  // the first hold: holding and releasing then cost no system call.
  void HoldSignals() override;
  void ReleaseSignals() noexcept override;

  // Resolves names inside the folder as a kernel without openat2 must: a link is followed only
  // when it names another entry of the same folder, and refused otherwise. For tests.
  void ResolveWithoutOpenat2() { openat2_works_ = false; }
  // Maps a file at its first read. For tests.
  void ViewFromTheFirstRead() { reads_before_view_ = 0; }

 private:
  // Opens `path` with `flags` (and `mode`, when creating), within `scope`; -1 with errno set
  // when that fails. A link that leads out of the folder fails with EXDEV.
  int OpenWithin(const std::string& path, int flags, mode_t mode, Scope scope);
  // The same inside the folder where openat2 is missing: links between entries of the folder
  // are followed one at a time, any other link fails with EXDEV.
  int OpenInsideStepByStep(const std::string& path, int flags, mode_t mode);
  // Throws the failure for `error_number`, raised by an operation on `path`.
  [[noreturn]] void FailForPath(int error_number, const std::string& path, Scope scope);
  // Creates `path` as a new, empty regular file.
  OpenedFile CreateRegularFile(const std::string& path, Access access, Scope scope);

  int directory_fd_;
  bool openat2_works_ = true;  // until the kernel says otherwise
  std::optional<bool> input_is_terminal_;
  std::optional<bool> output_is_terminal_;
  std::optional<bool> error_is_terminal_;
  std::optional<bool> terminal_shows_utf8_;
  // By descriptor: how many reads were asked of the file's view, and the view once it is made
  // (empty where it cannot be had).
  struct ViewSlot {
    int reads = 0;
    std::optional<PosixFileView> view;
  };
  // Maps the file open as `handle`, as long as it is now: off the path of every read.
  void MakeView(ViewSlot& viewed, int handle);
  std::vector<ViewSlot> views_;
  int reads_before_view_ = kReadsBeforeView;
};

// Makes the process fit to change files in place; called first in main. Each of the standard
// file descriptors 0, 1 and 2 that is not open gets /dev/null, so that no file the program
// opens can take the place of a standard stream. SIGPIPE is ignored, so that output to a
// closed pipe is a failure that ends the run in order; SIGXFSZ too, so that a write beyond the
// file size limit fails (EFBIG) and its block is put back, instead of killing the run mid-block.
void PrepareProcess() noexcept;

// What the process is started with: its arguments as they are, the program's name left out.
// (Always something here; another system may find an argument it cannot take.)
std::optional<std::vector<std::string>> CommandLineArguments(int argc, char** argv);

}  // namespace mendex
