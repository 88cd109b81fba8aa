// The operating system as the program sees it: the standard streams and the file system.
// This interface is the only way the program reaches the operating system. PosixSystem
// implements it; tests implement it to script the console and to inject faults.
//
// Every operation that fails throws PlatformFailure with the failure number of its error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mendex {

class System {
 public:
  enum class Access { kReadWriteCreate, kReadOnly };

  virtual ~System() = default;

  // --- Standard streams ---

  // Writes bytes to standard output, unbuffered.
  virtual void WriteOutput(std::string_view bytes) = 0;
  // Reads one line of standard input without its "\n" (a last line without "\n" counts).
  // Returns false when the input is at its end before any byte of a line could be read.
  virtual bool ReadInputLine(std::string* line) = 0;
  virtual bool InputIsTerminal() = 0;
  virtual bool OutputIsTerminal() = 0;
  // Writes a message to standard error; never fails.
  virtual void WriteFatalError(std::string_view message) noexcept = 0;

  // --- Files; a relative path is relative to the current directory ---

  // Opens a regular file and returns its handle; kReadWriteCreate creates a missing file empty.
  virtual int OpenFile(const std::string& path, Access access) = 0;
  virtual std::int64_t FileSize(int handle) = 0;
  // Reads up to `count` bytes at `offset`; fewer only where the file ends.
  virtual std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) = 0;
  // Writes all of `bytes` at `offset`.
  virtual void WriteAt(int handle, std::int64_t offset, std::string_view bytes) = 0;
  // Closes the handle; with `flush_to_storage` its data reaches the disk first. The handle is
  // gone afterwards even when this fails.
  virtual void CloseFile(int handle, bool flush_to_storage) = 0;
  virtual void DeleteFile(const std::string& path) = 0;
  // The names in a directory ("." and ".." left out); empty when it cannot be read.
  virtual std::vector<std::string> ListDirectory(const std::string& path) = 0;
};

}  // namespace mendex
