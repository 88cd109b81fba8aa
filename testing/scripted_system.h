// A System for driving a whole run in-process: the console is scripted (typed lines in, output
// collected), the files are real ones in a directory of the test's, and faults can be injected.
#pragma once

#include <string>
#include <vector>

#include "platform/posix_system.h"
#include "platform/system.h"

namespace mendex::testing {

class ScriptedSystem final : public System {
 public:
  // Files are relative to `directory_fd`; `input` is what the user types, lines ended by "\n".
  ScriptedSystem(int directory_fd, std::string input);

  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
  bool input_is_terminal = false;
  bool output_is_terminal = false;

  // Faults: once `file_writes_allowed` writes to files have succeeded, every further one fails
  // with `file_write_failure`; a close that flushes written data fails with `flush_failure`;
  // once `output_writes_allowed` writes to the console have succeeded, every further one fails
  // with `output_failure`. A negative allowance never fails.
  int file_writes_allowed = -1;
  int file_write_failure = 0;
  int flush_failure = 0;
  int output_writes_allowed = -1;
  int output_failure = 0;

  int file_writes = 0;  // file writes that succeeded

  void WriteOutput(std::string_view bytes) override;
  bool ReadInputLine(std::string* line) override;
  bool InputIsTerminal() override { return input_is_terminal; }
  bool OutputIsTerminal() override { return output_is_terminal; }
  void WriteFatalError(std::string_view message) noexcept override;

  int OpenFile(const std::string& path, Access access) override;
  std::int64_t FileSize(int handle) override;
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override;
  void CloseFile(int handle, bool flush_to_storage) override;
  void DeleteFile(const std::string& path) override;
  std::vector<std::string> ListDirectory(const std::string& path) override;

 private:
  PosixSystem files_;
  std::string input_;
  std::size_t input_used_ = 0;
  int output_writes_ = 0;
};

}  // namespace mendex::testing
