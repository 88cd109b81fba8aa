// The System of a Windows process: its console, its file system and its console control events.
// windows.h is not included here: it defines DeleteFile and other names of System as macros.
//
// Every name is opened through a full path of the \\?\ kind (platform/win32_paths.h), so that
// Windows takes it as written: "FIX.PAT " is not FIX.PAT, and no path is too long at 260
// characters. A name that Windows takes for a device, in whatever form, is refused before
// anything is opened. A file opened for writing is shared with other programs for reading
// only: a file that another program has open for writing is refused as in use (75).
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "platform/system.h"

namespace mendex {

class Win32Console;

class Win32System final : public System {
 public:
  // Relative paths are resolved against `directory` (by default the current directory), so
  // that a test can run the program on a directory of its own. The standard streams are used
  // through `console` (by default Windows's own console functions), which a test may replace
  // with a stand-in. Where standard output is a console that can be set to take escape
  // sequences, it is set so (and set back when the System goes).
  explicit Win32System(std::string directory = "", Win32Console* console = nullptr);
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
  // Where the console takes escape sequences, ESC "[H" ESC "[2J"; where it does not (Windows
  // before 10, or a console set to the legacy mode), the screen buffer is filled with blanks
  // and the cursor put at the top left through the console functions.
  void ClearScreen() override;

  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override;
  std::int64_t FileSize(int handle) override;
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  // No view: every read is a ReadAt (small ones share the file table's window).
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override;
  // A file held open here cannot be renamed over, nor written by another program.
  bool OpenFilesHinderNoOne() override { return false; }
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
  // A file made here takes the rights its folder gives a new one, whatever it is made for.
  void GiveUsualRights(int) override {}
  std::vector<std::string> ListDirectory(const std::string& path) override;
  void EnterFolder(const std::string& path) override;

  // Ctrl-C, Ctrl-Break and the closing of the console are held by a handler that only takes
  // note of them, installed once per process at the first hold.
  void LockFolder() override;
  void HoldSignals() override;
  void ReleaseSignals() noexcept override;

  // Started from Explorer, the program has a console window of its own, which closes the moment
  // it ends: it is its console's only process, and neither its input nor its output is
  // redirected.
  bool HasWindowOfItsOwn() override;
  // In a window of its own, this asks "Press Enter to close this window." and waits for Enter,
  // so that the run's last words can be read; otherwise it does nothing.
  void WaitBeforeTheWindowCloses() noexcept;

 private:
  struct OpenHandle {
    void* handle;
    FileIdentity identity;
    bool writes;
  };

  // The folder relative names start from: `directory`, or the current directory.
  std::wstring Folder() const;
  // `path`, in UTF-16 from the program's code page 437, as a full path of the \\?\ kind.
  std::wstring FullPath(const std::string& path) const;
  std::wstring FullPathOfWide(const std::wstring& name) const;
  // The parts of OpenFile: a missing name made a new file; a name Windows refuses outright;
  // where a name leads, checked against the folder; the open of an existing file.
  OpenedFile CreateNew(const std::string& path, const std::wstring& full, Access access);
  OpenedFile NoFileCanHave(const std::string& path, const std::wstring& full, Access access);
  void RequireInsideFolder(void* file, bool through_link, const std::string& path);
  void* OpenExisting(const std::string& path, const std::wstring& full, Access access,
                     const FileIdentity& expected);
  void* Handle(int handle) const;
  // Fails as creating a file under the missing name `full` would; leaves nothing behind.
  void ProbeCreatable(const std::wstring& full, const std::string& path);
  int Keep(void* handle, const FileIdentity& identity, bool writes);
  // Writes `bytes` to the standard stream `which` (-11 output, -12 error): to a console (which
  // the caller has asked once) as UTF-16, elsewhere as they are. A UTF-8 character cut by the end
  // of `bytes` waits in `pending` for the rest. A stream the process lacks takes everything.
  void WriteStream(unsigned long which, bool to_console, std::string_view bytes,
                   std::string& pending);
  // Reads a line typed at the console, in UTF-16, as bytes of code page 437.
  InputLine ReadTypedLine(void* input, std::string* line);
  // Whether `typed_` holds something, read from the console when it is empty; false at the end.
  // Ctrl-C or Ctrl-Break, which cut the read short, end the run there (EndAsInterrupted).
  bool ReadTyped(void* input);
  // Ends the process as Ctrl-C ends any program (its exit status, STATUS_CONTROL_C_EXIT), with
  // the cause on standard error: at a question, where no block is being written, so that
  // nothing is left half written, as an interrupt at a question ends a run on POSIX.
  [[noreturn]] void EndAsInterrupted();
  void TakeEscapesOnOutput();

  std::string directory_;
  std::wstring folder_;  // `directory_` as a full path, when given
  Win32Console& console_;
  bool output_takes_escapes_ = false;
  std::optional<unsigned long> output_mode_before_;  // the mode to set back, when changed
  std::wstring typed_;  // what the console gave and no line has taken yet
  std::map<int, OpenHandle> handles_;
  int next_handle_ = 1;
  std::optional<bool> input_is_terminal_;
  std::optional<bool> output_is_terminal_;
  std::optional<bool> error_is_terminal_;
  std::string pending_output_;
  std::string pending_error_;
  bool folder_locked_ = false;  // this process holds the folder (or cannot, and goes on)
  bool closing_ = false;        // the run is over: only the window's Enter is waited for
};

// What the process is started with, as the program reads it: its arguments in code page 437,
// the program's name left out; or the first one that holds a character code page 437, the patch
// files' own, cannot hold.
ProgramArguments CommandLineArguments(int argc, char** argv);

// Nothing to prepare on Windows; for symmetry with the POSIX entry.
inline void PrepareProcess() noexcept {}

// What the program's entry does last: the wait of a window of its own (see
// WaitBeforeTheWindowCloses).
inline void FinishProcess(Win32System& system) noexcept { system.WaitBeforeTheWindowCloses(); }

}  // namespace mendex
