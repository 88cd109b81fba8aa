// The System of a Windows process: its console, its file system and its console control events.
// windows.h is not included here: it defines DeleteFile and other names of System as macros.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "platform/system.h"

namespace mendex {

class Win32System final : public System {
 public:
  // Relative paths are resolved against `directory` (by default the current directory), so
  // that a test can run the program on a directory of its own.
  explicit Win32System(std::string directory = "");
  ~Win32System() override;
  Win32System(const Win32System&) = delete;
  Win32System& operator=(const Win32System&) = delete;

  void WriteOutput(std::string_view bytes) override;
  InputLine ReadInputLine(std::string* line) override;
  bool InputIsTerminal() override;
  bool OutputIsTerminal() override;
  bool ErrorIsTerminal() override;
  // A console shows UTF-16, into which the program's UTF-8 is turned: every glyph shows.
  bool TerminalShowsUtf8() override { return true; }
  void WriteError(std::string_view message) noexcept override;

  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override;
  std::int64_t FileSize(int handle) override;
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  // No view: every read is a ReadAt (small ones share the file table's window).
  bool ReadFromView(int, std::int64_t, char*, std::size_t) override { return false; }
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override;
  void CloseFile(int handle, bool flush_to_storage) override;
  void DeleteFile(const std::string& path, const FileIdentity& identity) override;
  void CopyAttributes(int from, int to) override;
  void SyncFile(int handle) override;
  void SyncFolder() override;
  OpenedFile CreateUnnamedFile() override;
  void NameFile(int handle, const std::string& path) override;
  NameStatus StatusOf(const std::string& path) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  std::vector<std::string> ListDirectory(const std::string& path) override;

  // Ctrl-C, Ctrl-Break and the closing of the console are held by a handler that only takes
  // note of them, installed once per process at the first hold.
  void HoldSignals() override;
  void ReleaseSignals() noexcept override;

 private:
  // The path in UTF-16, from the program's code page 437, under `directory_` when relative.
  std::wstring WidePath(const std::string& path) const;
  void* Handle(int handle) const;
  // Fails as creating a file under the missing name would; leaves nothing behind.
  void ProbeCreatable(const std::wstring& wide, const std::string& path);
  int Keep(void* handle);
  // Writes `bytes` to the standard stream `which` (-11 output, -12 error): to a console (which
  // the caller has asked once) as UTF-16, elsewhere as they are. A UTF-8 character cut by the end
  // of `bytes` waits in `pending` for the rest.
  void WriteStream(unsigned long which, bool to_console, std::string_view bytes,
                   std::string& pending);

  std::string directory_;
  std::map<int, void*> handles_;
  int next_handle_ = 1;
  std::optional<bool> input_is_terminal_;
  std::optional<bool> output_is_terminal_;
  std::optional<bool> error_is_terminal_;
  std::string pending_output_;
  std::string pending_error_;
};

// What the process is started with, as the program reads it: its arguments in code page 437,
// the program's name left out; nothing when one holds a character that code page 437, the
// patch files' own, cannot hold.
std::optional<std::vector<std::string>> CommandLineArguments(int argc, char** argv);

// Nothing to prepare on Windows; for symmetry with the POSIX entry.
inline void PrepareProcess() noexcept {}

}  // namespace mendex
