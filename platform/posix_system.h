// The System of a POSIX process: its standard streams and its file system.
#pragma once

#include <fcntl.h>

#include <string>

#include "platform/system.h"

namespace mendex {

class PosixSystem final : public System {
 public:
  // Relative paths are resolved against `directory_fd` (by default the current directory), so
  // that a test can run the program on a directory of its own without changing the process's.
  explicit PosixSystem(int directory_fd = AT_FDCWD);

  void WriteOutput(std::string_view bytes) override;
  bool ReadInputLine(std::string* line) override;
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

 private:
  // Throws the failure for `error_number` raised by an operation on `path`.
  [[noreturn]] void FailForPath(int error_number, const std::string& path);

  int directory_fd_;
};

// The command tail: the program's arguments joined by single blanks.
std::string CommandTail(int argc, const char* const* argv);

}  // namespace mendex
