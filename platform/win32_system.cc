#include "platform/win32_system.h"

// windows.h first: the headers after it rely on its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
// windows.h makes DeleteFile a macro; the name here is System's.
#undef DeleteFile

#include <algorithm>

#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/win32_error_table.h"
#include "platform/win32_text.h"

namespace mendex {
namespace {

// Typed lines are kept only this long; the console keeps far fewer characters.
constexpr std::size_t kMaxStoredInputLine = 4096;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void FailWithLastError(const std::string& path = {}) {
  const DWORD error = GetLastError();
  Fail(FailureForWin32Error(error), path, ReasonForWin32Error(error));
}

// Whether the last part of `path` names one of the devices that Windows finds in every folder:
// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, in any letter case, with any extension
// and with blanks before it. Opening one may already do something (a serial line is raised).
bool NamesADevice(const std::string& path) {
  const std::size_t start = path.find_last_of("\\/:");
  std::string stem = path.substr(start == std::string::npos ? 0 : start + 1);
  stem = UpperCased(stem.substr(0, stem.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

FileIdentity IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) FailWithLastError();
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool IsReparsePoint(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tags;
  return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tags, sizeof tags) &&
         (tags.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The full path Windows gives the file open as `handle`, for comparing where files are.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                       FILE_NAME_NORMALIZED);
  }
  path.resize(length);
  return path;
}

// --- Console control events ---
//
// While a hold lasts, Ctrl-C and Ctrl-Break are taken note of and the end they bring waits for
// the release; the closing of the console (which Windows ends the process for once the handler
// returns) waits in the handler until the hold is released.

std::atomic<int> holds{0};
std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (holds.load() == 0) return FALSE;  // the usual effect: the process ends
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    interrupted.store(true);
    return TRUE;
  }
  while (holds.load() != 0) Sleep(1);
  return FALSE;
}

}  // namespace

Win32System::Win32System(std::string directory) : directory_(std::move(directory)) {}

Win32System::~Win32System() {
  for (const auto& [number, handle] : handles_) CloseHandle(handle);
}

std::wstring Win32System::WidePath(const std::string& path) const {
  const bool relative =
      !path.empty() && path[0] != '\\' && path[0] != '/' && !(path.size() > 1 && path[1] == ':');
  const std::string full = relative && !directory_.empty() ? directory_ + "\\" + path : path;
  return Widened(full, kCodePage437);
}

void* Win32System::Handle(int handle) const {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) Fail(kBadFileNumber);
  return open->second;
}

int Win32System::Keep(void* handle) {
  const int number = next_handle_++;
  handles_[number] = handle;
  return number;
}

void Win32System::WriteStream(unsigned long which, bool to_console, std::string_view bytes,
                              std::string& pending) {
  HANDLE stream = GetStdHandle(which);
  if (!to_console) {
    while (!bytes.empty()) {
      DWORD written = 0;
      if (!WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        FailWithLastError();
      }
      bytes.remove_prefix(written);
    }
    return;
  }
  std::string text = pending + std::string(bytes);
  // A character of UTF-8 that the end cut in two waits for its rest.
  std::size_t whole = text.size();
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t needs = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (needs > back) whole = text.size() - back;
    break;
  }
  pending = text.substr(whole);
  const std::wstring wide = Widened(text.substr(0, whole), kCodePageUtf8);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    if (!WriteConsoleW(stream, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written,
                       nullptr)) {
      FailWithLastError();
    }
    done += written;
  }
}

void Win32System::WriteOutput(std::string_view bytes) {
  WriteStream(STD_OUTPUT_HANDLE, OutputIsTerminal(), bytes, pending_output_);
}

void Win32System::WriteError(std::string_view message) noexcept {
  try {
    WriteStream(STD_ERROR_HANDLE, ErrorIsTerminal(), message, pending_error_);
  } catch (const PlatformFailure&) {
    // Standard error is the last word: nothing is left to tell.
  }
}

System::InputLine Win32System::ReadInputLine(std::string* line) {
  line->clear();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  bool read_any = false;
  for (;;) {
    char c;
    DWORD got = 0;
    if (!ReadFile(input, &c, 1, &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE)
        got = 0;  // the writer has gone: the end
      else
        FailWithLastError();
    }
    if (got == 0) return read_any ? InputLine::kUnended : InputLine::kNone;
    read_any = true;
    if (c == '\n') return InputLine::kEnded;
    if (line->size() < kMaxStoredInputLine) line->push_back(c);
  }
}

// What a stream is does not change during a run: each is asked once. GetConsoleMode, not
// _isatty, which says yes for NUL too.
bool Win32System::InputIsTerminal() {
  if (!input_is_terminal_) input_is_terminal_ = IsConsole(STD_INPUT_HANDLE);
  return *input_is_terminal_;
}

bool Win32System::OutputIsTerminal() {
  if (!output_is_terminal_) output_is_terminal_ = IsConsole(STD_OUTPUT_HANDLE);
  return *output_is_terminal_;
}

bool Win32System::ErrorIsTerminal() {
  if (!error_is_terminal_) error_is_terminal_ = IsConsole(STD_ERROR_HANDLE);
  return *error_is_terminal_;
}

System::OpenedFile Win32System::OpenFile(const std::string& path, Access access, Scope scope) {
  if (path.find('\0') != std::string::npos) {
    Fail(kAccessDenied, path, "the name holds a NUL byte");
  }
  if (NamesADevice(path)) Fail(kAccessDenied, path, "the name is a device, not a regular file");
  const std::wstring wide = WidePath(path);
  const bool reads_only = access == Access::kRead || access == Access::kReadOrProbe;
  const DWORD wanted = reads_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const bool probes = access == Access::kReadOrProbe || access == Access::kReadWriteProbe;
  const bool creates = probes || access == Access::kReplace || access == Access::kCreateNew;

  // First what the name is, looked at without following a link: a link inside the folder is
  // followed only to a file inside it.
  HANDLE look = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool exists = look != INVALID_HANDLE_VALUE;
  if (exists && access == Access::kCreateNew) {
    CloseHandle(look);
    Fail(kOtherSystemFailure, path, "the name is taken");
  }
  if (!exists && (!creates || GetLastError() != ERROR_FILE_NOT_FOUND)) FailWithLastError(path);
  if (!exists && probes) {
    ProbeCreatable(wide, path);
    return {kNoFile, {}, false};
  }
  if (!exists) {
    // A new, empty regular file; never over one that appeared in the meantime. No other program
    // may write it while the program makes it; its name may be changed while it is open.
    HANDLE created =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) FailWithLastError(path);
    return {Keep(created), IdentityOf(created), true};
  }
  if (IsReparsePoint(look)) {
    CloseHandle(look);
    HANDLE target = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
      if (probes) return {kNoFile, {}, false};  // a link that leads nowhere
      FailWithLastError(path);
    }
    if (scope == Scope::kInsideFolder) {
      HANDLE folder = CreateFileW(WidePath(".").c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      const std::wstring inside = folder != INVALID_HANDLE_VALUE ? FinalPath(folder) + L"\\" : L"";
      if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
      const std::wstring leads_to = FinalPath(target);
      if (inside.size() <= 1 || leads_to.compare(0, inside.size(), inside) != 0) {
        CloseHandle(target);
        Fail(kAccessDenied, path, "a symbolic link on the way leads out of the current folder");
      }
    }
    look = target;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool directory = GetFileInformationByHandle(look, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const FileIdentity expected = IdentityOf(look);
  CloseHandle(look);
  if (directory) Fail(kAccessDenied, path, "the name is a directory, not a regular file");

  HANDLE opened = CreateFileW(wide.c_str(), wanted, kShareAll, nullptr,
                              access == Access::kReplace ? TRUNCATE_EXISTING : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) FailWithLastError(path);
  if (GetFileType(opened) != FILE_TYPE_DISK) {
    CloseHandle(opened);
    Fail(kAccessDenied, path, "the name is a device, not a regular file");
  }
  if (IdentityOf(opened) != expected) {
    CloseHandle(opened);
    Fail(kAccessDenied, path, "the name was given to another file while it was being opened");
  }
  return {Keep(opened), expected, false};
}

std::int64_t Win32System::FileSize(int handle) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Handle(handle), &size)) FailWithLastError();
  return size.QuadPart;
}

std::size_t Win32System::ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    OVERLAPPED at{};
    const auto position = static_cast<std::uint64_t>(offset) + total;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count - total, 1u << 30));
    if (!ReadFile(Handle(handle), buffer + total, asked, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      FailWithLastError();
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

void Win32System::WriteAt(int handle, std::int64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD written = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(Handle(handle), bytes.data(), asked, &written, &at)) FailWithLastError();
    if (written == 0) Fail(kDiskFull);
    bytes.remove_prefix(written);
    offset += written;
  }
}

void Win32System::CloseFile(int handle, bool flush_to_storage) {
  HANDLE file = Handle(handle);
  handles_.erase(handle);
  DWORD error = 0;
  if (flush_to_storage && !FlushFileBuffers(file)) error = GetLastError();
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error != 0) Fail(FailureForWin32Error(error), {}, ReasonForWin32Error(error));
}

void Win32System::DeleteFile(const std::string& path, const FileIdentity& identity) {
  const std::wstring wide = WidePath(path);
  HANDLE file = CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return;  // gone already
    FailWithLastError(path);
  }
  // A link, or a file that took the name meanwhile, is not the program's to delete; the one it
  // is goes through the handle open on it, so that no other can take its place meanwhile.
  if (!IsReparsePoint(file) && IdentityOf(file) == identity) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      Fail(FailureForWin32Error(error), path, ReasonForWin32Error(error));
    }
  }
  CloseHandle(file);
}

void Win32System::CopyAttributes(int from, int to) {
  // A new file takes the permissions of its folder, as the original has them; its times are
  // the original's.
  FILETIME created, accessed, written;
  if (!GetFileTime(Handle(from), &created, &accessed, &written) ||
      !SetFileTime(Handle(to), nullptr, &accessed, &written)) {
    FailWithLastError();
  }
}

void Win32System::SyncFile(int handle) {
  if (!FlushFileBuffers(Handle(handle))) FailWithLastError();
}

void Win32System::SyncFolder() {
  // NTFS keeps the names of a folder in its journal: a name given before a file's data is
  // flushed survives with it.
}

System::OpenedFile Win32System::CreateUnnamedFile() {
  return {};  // no such files here: the caller makes a named one
}

void Win32System::NameFile(int, const std::string& path) {
  Fail(kOtherSystemFailure, path, "this system has no unnamed files");
}

System::NameStatus Win32System::StatusOf(const std::string& path) {
  NameStatus status;
  if (path.find('\0') != std::string::npos || NamesADevice(path)) {
    status.kind = NameStatus::Kind::kOther;
    return status;
  }
  HANDLE look =
      CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (look == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return status;
    Fail(FailureForWin32Error(error), path, ReasonForWin32Error(error));
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(look, &info) != 0;
  const bool link = IsReparsePoint(look);
  CloseHandle(look);
  if (!known) FailWithLastError(path);
  using Kind = NameStatus::Kind;
  status.kind = link                                                      ? Kind::kLink
                : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kOther
                                                                          : Kind::kRegular;
  status.identity = {info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
  status.is_users = true;
  return status;
}

void Win32System::ProbeCreatable(const std::wstring& wide, const std::string& path) {
  // Made so that it goes when its handle is closed, and shared with nobody meanwhile: the
  // system takes it away even when the process is killed first.
  HANDLE probe = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) FailWithLastError(path);
  CloseHandle(probe);
}

void Win32System::RenameFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), 0)) FailWithLastError(to);
}

std::vector<std::string> Win32System::ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW((WidePath(path) + L"\\*").c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // The names are then used as written: the open of the file tells what is wrong with them.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_ACCESS_DENIED || error == ERROR_DIRECTORY) {
      return names;
    }
    Fail(FailureForWin32Error(error), path, ReasonForWin32Error(error));
  }
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    // A name that code page 437 cannot hold can be no name of the patch file's.
    if (const std::optional<std::string> narrow = Narrowed(name)) names.push_back(*narrow);
  } while (FindNextFileW(search, &entry));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES)
    Fail(FailureForWin32Error(error), path, ReasonForWin32Error(error));
  return names;
}

void Win32System::HoldSignals() {
  static const bool installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  static_cast<void>(installed);
  holds.fetch_add(1);
}

void Win32System::ReleaseSignals() noexcept {
  if (holds.fetch_sub(1) == 1 && interrupted.load()) {
    ExitProcess(STATUS_CONTROL_C_EXIT);  // as the interrupt would have ended it
  }
}

std::optional<std::vector<std::string>> CommandLineArguments(int, char**) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) {
    const std::optional<std::string> narrow = Narrowed(wide[i]);
    if (!narrow) {
      LocalFree(wide);
      return std::nullopt;
    }
    arguments.push_back(*narrow);
  }
  if (wide != nullptr) LocalFree(wide);
  return arguments;
}

}  // namespace mendex
