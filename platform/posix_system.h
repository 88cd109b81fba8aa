// The System of a POSIX process: its standard streams, its file system and its signals.
#pragma once

#include <fcntl.h>
#include <signal.h>

#include <string>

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
  void WriteFatalError(std::string_view message) noexcept override;

  int OpenFile(const std::string& path, Access access) override;
  std::int64_t FileSize(int handle) override;
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override;
  void CloseFile(int handle, bool flush_to_storage) override;
  void DeleteFile(const std::string& path) override;
  std::vector<std::string> ListDirectory(const std::string& path) override;

  void HoldSignals() override;
  void ReleaseSignals() noexcept override;

 private:
  // Throws the failure for `error_number` raised by an operation on `path`.
  [[noreturn]] void FailForPath(int error_number, const std::string& path);
  // Opens `path`, which must be the regular file `expected` describes, with `flags`.
  int OpenRegularFile(const std::string& path, int flags, const struct stat& expected);
  // Creates `path` as a new, empty regular file and opens it for reading and writing.
  int CreateRegularFile(const std::string& path);

  int directory_fd_;
  sigset_t signals_before_hold_;
};

// Opens /dev/null on each of the standard file descriptors 0, 1 and 2 that is not open, so that
// no file the program opens can take the place of a standard stream. Called first in main.
void OpenMissingStandardStreams() noexcept;

// The command tail: the program's arguments joined by single blanks.
std::string CommandTail(int argc, const char* const* argv);

}  // namespace mendex
