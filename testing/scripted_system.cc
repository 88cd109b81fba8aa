/*
 * Stands in for the console with strings in memory, while file calls go on to `files_`. Input is
 * consumed line by line from a fixed string, output and fatal errors pile up for the test to read,
 * and counters decide when a write is made to fail.
 */
#include "testing/scripted_system.h"

#include <utility>

#include "platform/failure.h"

namespace mendex::testing {

ScriptedSystem::ScriptedSystem(int directory_fd, std::string input)
    : files_(directory_fd), input_(std::move(input)) {}

// A negative allowance means no limit. With 2 allowed, the third call goes to Fail before its
// bytes are added to `output`.
void ScriptedSystem::WriteOutput(std::string_view bytes) {
  if (output_writes_allowed >= 0 && output_writes_ >= output_writes_allowed) Fail(output_failure);
  ++output_writes_;
  output += bytes;
}

bool ScriptedSystem::ReadInputLine(std::string* line) {
  if (input_used_ == input_.size()) return false;
  // The line comes without its line feed, and a last line without one still counts: "a\nb" gives
  // "a", then "b", then false.
  const std::size_t end = input_.find('\n', input_used_);
  *line = input_.substr(input_used_, end == std::string::npos ? end : end - input_used_);
  input_used_ = end == std::string::npos ? input_.size() : end + 1;
  return true;
}

void ScriptedSystem::WriteFatalError(std::string_view message) noexcept { errors += message; }

int ScriptedSystem::OpenFile(const std::string& path, Access access) {
  return files_.OpenFile(path, access);
}

std::int64_t ScriptedSystem::FileSize(int handle) { return files_.FileSize(handle); }

std::size_t ScriptedSystem::ReadAt(int handle, std::int64_t offset, char* buffer,
                                   std::size_t count) {
  return files_.ReadAt(handle, offset, buffer, count);
}

// The count goes up only after the write has returned, so one that ends in an exception is not
// counted.
void ScriptedSystem::WriteAt(int handle, std::int64_t offset, std::string_view bytes) {
  if (file_writes_allowed >= 0 && file_writes >= file_writes_allowed) Fail(file_write_failure);
  files_.WriteAt(handle, offset, bytes);
  ++file_writes;
}

// The file is closed before the scripted flush failure is raised, so the handle is not left open.
void ScriptedSystem::CloseFile(int handle, bool flush_to_storage) {
  files_.CloseFile(handle, flush_to_storage);
  if (flush_to_storage && flush_failure != 0) Fail(flush_failure);
}

void ScriptedSystem::DeleteFile(const std::string& path) { files_.DeleteFile(path); }

std::vector<std::string> ScriptedSystem::ListDirectory(const std::string& path) {
  return files_.ListDirectory(path);
}

}  // namespace mendex::testing
