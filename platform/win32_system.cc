#include "platform/win32_system.h"

// windows.h first: the headers after it rely on its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
// windows.h makes DeleteFile and ReplaceFile macros; the names here are System's.
#undef DeleteFile
#undef ReplaceFile

#include <algorithm>
#include <exception>

#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/failure_reasons.h"
#include "platform/win32_console.h"
#include "platform/win32_error_table.h"
#include "platform/win32_paths.h"
#include "platform/win32_text.h"

namespace mendex {
namespace {

// The most characters given to a console in one write.
constexpr std::size_t kConsolePiece = 8192;
// Typed lines are kept only this long; the console keeps far fewer characters.
constexpr std::size_t kMaxStoredInputLine = 4096;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A file the program writes is shared for reading only: a file another program has open for
// writing is then refused (ERROR_SHARING_VIOLATION), and none can open it for writing meanwhile.
constexpr DWORD kShareReading = FILE_SHARE_READ;
// The output mode that takes escape sequences (Windows 10 on); SetConsoleMode refuses it
// elsewhere.
constexpr DWORD kTakesEscapes = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Ctrl-Z at the start of a typed line ends the input, as it does for a program that reads the
// console as a file.
constexpr wchar_t kEndOfInput = L'\x1a';

[[noreturn]] void FailWith(DWORD error, const std::string& path = {}) {
  Fail(FailureForWin32Error(error), path, ReasonForWin32Error(error));
}

[[noreturn]] void FailWithLastError(const std::string& path = {}) {
  FailWith(GetLastError(), path);
}

bool IsStream(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool Writes(Files::Access access) {
  return access != Files::Access::kRead && access != Files::Access::kReadOrProbe;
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

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The text that a call of Windows of the GetCurrentDirectoryW kind gives: `call(buffer, size)`
// returns the length it wrote, or the size it needs where the buffer is too small, or 0 when
// it fails (then the text is empty).
template <typename Call>
std::wstring TextOf(Call call) {
  std::wstring text(MAX_PATH, L'\0');
  DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
  if (length >= text.size()) {
    text.resize(length + 1);
    length = call(text.data(), static_cast<DWORD>(text.size()));
  }
  text.resize(length < text.size() ? length : 0);
  return text;
}

// `path` as a full path of the usual kind, resolved against the current directory.
std::wstring FullPathName(const std::wstring& path) {
  return TextOf([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
}

// The full path Windows gives the file open as `handle`, every link resolved, for comparing
// where files are; empty where the file system gives none.
std::wstring FinalPath(HANDLE handle) {
  return TextOf([&](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED);
  });
}

// --- Console control events ---
//
// While a hold lasts, Ctrl-C and Ctrl-Break are taken note of and the end they bring waits for
// the release; the closing of the console (which Windows ends the process for once the handler
// returns) waits in the handler until the hold is released.

// At a question, Ctrl-C and Ctrl-Break also cut the console's read short, and the read ends the
// run itself, with its words on standard error (Win32System::EndAsInterrupted): the handler,
// which runs on a thread of its own meanwhile, only takes note of the event and waits for that
// end, so that the two do not race. Where the read goes on after all (a console that does not
// cut it short), the event takes its usual effect after a moment.

std::atomic<int> holds{0};
std::atomic<bool> interrupted{false};
constexpr DWORD kNoEvent = ~DWORD{0};
std::atomic<bool> at_question{false};         // a console read is waiting for a typed line
std::atomic<DWORD> question_event{kNoEvent};  // the event that came while it waited
std::atomic<bool> question_ended{false};      // the read has taken the event to end the run
constexpr int kEndWaitMilliseconds = 500;     // how long the handler waits for the read's end
constexpr int kEventWaitMilliseconds = 100;   // how long the read waits to learn the event

bool IsInterrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// Waits up to `milliseconds` for `done`, by the clock (a sleep may last far longer than asked),
// and tells whether it came.
template <typename Done>
bool AwaitFor(int milliseconds, Done done) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (!done() && GetTickCount64() < until) Sleep(1);
  return done();
}

BOOL AtAQuestion(DWORD event) {
  if (!at_question.load() || !IsInterrupt(event)) return FALSE;  // the process ends
  question_event.store(event);
  return AwaitFor(kEndWaitMilliseconds, [] { return question_ended.load(); }) ? TRUE : FALSE;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (holds.load() == 0) return AtAQuestion(event);
  if (IsInterrupt(event)) {
    interrupted.store(true);
    return TRUE;
  }
  while (holds.load() != 0) Sleep(1);
  return FALSE;
}

// Installs the handler, once per process; where Windows refuses it, events keep their usual
// effect.
void HandleConsoleEvents() {
  static const bool installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  static_cast<void>(installed);
}

}  // namespace

Win32System::Win32System(std::string directory, Win32Console* console)
    : directory_(std::move(directory)), console_(console != nullptr ? *console : SystemConsole()) {
  if (!directory_.empty()) {
    const std::wstring given = Widened(directory_, kCodePage437);
    const std::wstring full = FullPathName(given);
    folder_ = full.empty() ? given : full;
  }
  TakeEscapesOnOutput();
}

Win32System::~Win32System() {
  for (const auto& [number, open] : handles_) CloseHandle(open.handle);
  if (output_mode_before_) {
    console_.SetMode(console_.StandardHandle(STD_OUTPUT_HANDLE), *output_mode_before_);
  }
}

void Win32System::TakeEscapesOnOutput() {
  HANDLE output = console_.StandardHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!IsStream(output) || !console_.GetMode(output, &mode)) return;  // no console
  if ((mode & kTakesEscapes) != 0) {
    output_takes_escapes_ = true;
    return;
  }
  // Asked, and then read back: a console that keeps the old mode does not take them.
  DWORD now = 0;
  if (console_.SetMode(output, mode | kTakesEscapes)) {
    output_mode_before_ = mode;
    output_takes_escapes_ = console_.GetMode(output, &now) && (now & kTakesEscapes) != 0;
  }
}

std::wstring Win32System::Folder() const {
  if (!folder_.empty()) return folder_;
  return TextOf([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
}

std::wstring Win32System::FullPath(const std::string& path) const {
  return FullPathOfWide(Widened(path, kCodePage437));
}

std::wstring Win32System::FullPathOfWide(const std::wstring& name) const {
  std::wstring folder = Folder();
  const bool drive_relative = name.size() >= 2 && name[1] == L':' &&
                              (name.size() == 2 || (name[2] != L'\\' && name[2] != L'/'));
  if (drive_relative &&
      (folder.size() < 2 || folder[1] != L':' || towupper(folder[0]) != towupper(name[0]))) {
    // "D:FIX.PAT" is in the current folder of drive D, which Windows keeps for it.
    const std::wstring drive_folder = FullPathName(name.substr(0, 2));
    if (!drive_folder.empty()) folder = drive_folder;
  }
  return VerbatimPath(name, folder);
}

void* Win32System::Handle(int handle) const {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) Fail(kBadFileNumber);
  return open->second.handle;
}

int Win32System::Keep(void* handle, const FileIdentity& identity, bool writes) {
  const int number = next_handle_++;
  handles_[number] = {handle, identity, writes};
  return number;
}

void Win32System::WriteStream(unsigned long which, bool to_console, std::string_view bytes,
                              std::string& pending) {
  HANDLE stream = console_.StandardHandle(which);
  if (!IsStream(stream)) return;  // no such stream: as NUL, it takes everything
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
  const std::string text = pending + std::string(bytes);
  const std::size_t whole = WholeCharactersLength(text);
  pending = text.substr(whole);
  const std::wstring wide = ConsoleText(std::string_view(text).substr(0, whole));
  for (std::size_t done = 0; done < wide.size();) {
    // In pieces: older consoles refuse a write of more than some 64 KiB at once. A piece does
    // not end between the two halves of a surrogate pair.
    std::size_t piece = std::min<std::size_t>(wide.size() - done, kConsolePiece);
    if (done + piece < wide.size() && wide[done + piece - 1] >= 0xD800 &&
        wide[done + piece - 1] <= 0xDBFF) {
      --piece;
    }
    DWORD written = 0;
    if (!console_.Write(stream, wide.data() + done, static_cast<DWORD>(piece), &written)) {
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

void Win32System::ClearScreen() {
  if (!OutputIsTerminal()) return;
  if (output_takes_escapes_) {
    WriteOutput("\x1b[H\x1b[2J");
    return;
  }
  HANDLE output = console_.StandardHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!console_.ScreenInfo(output, &screen)) FailWithLastError();
  const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  if (!console_.FillCharacters(output, L' ', cells, home, &done) ||
      !console_.FillAttributes(output, screen.wAttributes, cells, home, &done) ||
      !console_.SetCursor(output, home)) {
    FailWithLastError();
  }
}

Streams::InputLine Win32System::ReadInputLine(std::string* line) {
  line->clear();
  HANDLE input = console_.StandardHandle(STD_INPUT_HANDLE);
  if (!IsStream(input)) return InputLine::kNone;  // no such stream: as NUL, at its end
  if (InputIsTerminal()) return ReadTypedLine(input, line);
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

bool Win32System::ReadTyped(void* input) {
  if (!typed_.empty()) return true;
  wchar_t buffer[512];
  DWORD got = 0;
  HandleConsoleEvents();
  question_event.store(kNoEvent);
  question_ended.store(false);
  at_question.store(true);
  SetLastError(ERROR_SUCCESS);
  const bool read = console_.Read(input, buffer, 512, &got) != 0;
  const DWORD error = GetLastError();
  at_question.store(false);
  // Ctrl-C and Ctrl-Break cut the read short: it gives no characters, and says so.
  if (error == ERROR_OPERATION_ABORTED && (!read || got == 0)) EndAsInterrupted();
  if (!read) FailWith(error);
  typed_.assign(buffer, got);
  return got > 0;
}

void Win32System::EndAsInterrupted() {
  question_ended.store(true);
  // The event reaches the handler on a thread of its own: a moment for it to tell which it was.
  AwaitFor(kEventWaitMilliseconds, [] { return question_event.load() != kNoEvent; });
  if (!closing_) {
    const char* key = question_event.load() == CTRL_BREAK_EVENT ? "Ctrl-Break" : "Ctrl-C";
    WriteError(std::string("\nInterrupted by ") + key + " at the question: the run ends here.\n");
  }
  if (output_mode_before_) {
    console_.SetMode(console_.StandardHandle(STD_OUTPUT_HANDLE), *output_mode_before_);
  }
  console_.EndProcess(STATUS_CONTROL_C_EXIT);  // as the key ends any program
  std::terminate();  // never reached: a process that ended goes on nowhere
}

Streams::InputLine Win32System::ReadTypedLine(void* input, std::string* line) {
  std::wstring wide;
  while (ReadTyped(input)) {
    if (wide.empty() && typed_[0] == kEndOfInput) {
      // The rest of the line goes with it, its Enter too.
      while (ReadTyped(input)) {
        const std::size_t end = typed_.find(L'\n');
        typed_.erase(0, end == std::wstring::npos ? typed_.size() : end + 1);
        if (end != std::wstring::npos) break;
      }
      return InputLine::kNone;
    }
    const std::size_t end = typed_.find(L'\n');
    const std::size_t taken = end == std::wstring::npos ? typed_.size() : end;
    const std::size_t room = kMaxStoredInputLine - std::min(wide.size(), kMaxStoredInputLine);
    wide.append(typed_, 0, std::min(taken, room));
    typed_.erase(0, end == std::wstring::npos ? taken : end + 1);
    if (end != std::wstring::npos) {
      *line = TypedBytes(wide);
      return InputLine::kEnded;
    }
  }
  *line = TypedBytes(wide);
  return wide.empty() ? InputLine::kNone : InputLine::kUnended;
}

// What a stream is does not change during a run: each is asked once. GetConsoleMode, not
// _isatty, which says yes for NUL too.
bool Win32System::InputIsTerminal() {
  DWORD mode;
  if (!input_is_terminal_) {
    input_is_terminal_ = console_.GetMode(console_.StandardHandle(STD_INPUT_HANDLE), &mode) != 0;
  }
  return *input_is_terminal_;
}

bool Win32System::OutputIsTerminal() {
  DWORD mode;
  if (!output_is_terminal_) {
    output_is_terminal_ = console_.GetMode(console_.StandardHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }
  return *output_is_terminal_;
}

bool Win32System::ErrorIsTerminal() {
  DWORD mode;
  if (!error_is_terminal_) {
    error_is_terminal_ = console_.GetMode(console_.StandardHandle(STD_ERROR_HANDLE), &mode) != 0;
  }
  return *error_is_terminal_;
}

bool Win32System::HasWindowOfItsOwn() {
  return console_.ProcessCount() == 1 && InputIsTerminal() && OutputIsTerminal();
}

void Win32System::WaitBeforeTheWindowCloses() noexcept {
  try {
    if (!HasWindowOfItsOwn()) return;
    // Keys pressed during the run do not close the window unread.
    console_.FlushInput(console_.StandardHandle(STD_INPUT_HANDLE));
    typed_.clear();
    WriteOutput("\nPress Enter to close this window.");
    std::string ignored;
    closing_ = true;  // Ctrl-C closes the window too: the run has nothing more to say
    ReadInputLine(&ignored);
  } catch (const PlatformFailure&) {
    // A console that fails now has nothing left to show.
  }
}

Files::OpenedFile Win32System::OpenFile(const std::string& path, Access access, Scope scope) {
  if (path.find('\0') != std::string::npos) {
    Fail(kAccessDenied, path, reasons::kNameHoldsNul);
  }
  const std::wstring name = Widened(path, kCodePage437);
  if (NamesADevice(name)) Fail(kAccessDenied, path, reasons::kNameIsADevice);
  const std::wstring full = FullPathOfWide(name);
  const bool probes = access == Access::kReadOrProbe || access == Access::kReadWriteProbe;
  const bool creates = probes || access == Access::kCreateNew;

  // First what the name is, looked at without following a link: a link inside the folder is
  // followed only to a file inside it.
  HANDLE look = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (look == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_NAME) return NoFileCanHave(path, full, access);
    if (!creates || error != ERROR_FILE_NOT_FOUND) FailWith(error, path);
    if (!probes) return CreateNew(path, full, access);
    ProbeCreatable(full, path);
    return {kNoFile, {}, false};
  }
  if (access == Access::kCreateNew) {
    CloseHandle(look);
    Fail(kOtherSystemFailure, path, "the name is taken");
  }
  const bool link = IsReparsePoint(look);
  if (link) {
    CloseHandle(look);
    look = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (look == INVALID_HANDLE_VALUE) {
      if (probes) return {kNoFile, {}, false};  // leads nowhere
      FailWithLastError(path);
    }
  }
  if (scope == Scope::kInsideFolder) RequireInsideFolder(look, link, path);
  BY_HANDLE_FILE_INFORMATION info;
  const bool directory = GetFileInformationByHandle(look, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const FileIdentity expected = IdentityOf(look);
  CloseHandle(look);
  if (directory) Fail(kAccessDenied, path, "the name is a directory, not a regular file");
  HANDLE opened = OpenExisting(path, full, access, expected);
  return {Keep(opened, expected, Writes(access)), expected, false};
}

Files::OpenedFile Win32System::CreateNew(const std::string& path, const std::wstring& full,
                                         Access access) {
  // A new, empty regular file; never over one that appeared in the meantime. No other program
  // may write it while the program makes it; its name may be changed while it is open.
  HANDLE created =
      CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, kShareReading | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Taken, yet not there to open: a link that leads nowhere (so the host's links look under
    // Wine), or a file another program put there just now, which counts as missing as well.
    const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    if (taken && access != Access::kCreateNew) return {kNoFile, {}, false};
    FailWith(error, path);
  }
  const FileIdentity identity = IdentityOf(created);
  return {Keep(created, identity, true), identity, true};
}

// Windows refuses the name outright: one of its components holds a character that no name may
// hold (a tab, "?", "*", "<", ">", "|", a quote). No file has such a name, and none can be made:
// it is what a missing name is elsewhere, unless a file is to be made under it.
Files::OpenedFile Win32System::NoFileCanHave(const std::string& path, const std::wstring& full,
                                             Access access) {
  if (!IsFolder(std::wstring(ParentOf(full)))) FailWith(ERROR_PATH_NOT_FOUND, path);
  switch (access) {
    case Access::kReadOrProbe:
    case Access::kReadWriteProbe:
      return {kNoFile, {}, false};
    case Access::kRead:
    case Access::kReadWrite:
      Fail(kFileNotFound, path, "no such file: " + ReasonForWin32Error(ERROR_INVALID_NAME));
    default:
      FailWith(ERROR_INVALID_NAME, path);
  }
}

void Win32System::RequireInsideFolder(void* file, bool through_link, const std::string& path) {
  HANDLE folder = CreateFileW(FullPathOfWide(L".").c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  std::wstring inside;
  if (folder != INVALID_HANDLE_VALUE) {
    inside = FinalPath(folder);
    CloseHandle(folder);
  }
  const std::wstring leads_to = FinalPath(file);
  // A plain name of the folder is in it; where the file system gives no final path, only a link
  // needs one (a link of the host under Wine is no reparse point, and is caught here).
  const bool known = !inside.empty() && !leads_to.empty();
  if (known ? LiesInside(inside, leads_to) : !through_link) return;
  CloseHandle(file);
  Fail(kAccessDenied, path, reasons::kLinkLeadsOut);
}

void* Win32System::OpenExisting(const std::string& path, const std::wstring& full, Access access,
                                const FileIdentity& expected) {
  const bool writes = Writes(access);
  if (writes) {
    // A file the program already has open for writing (a P line that names one file twice)
    // shares that handle: a second open would fail against the first one's share mode.
    for (const auto& [number, open] : handles_) {
      if (!open.writes || open.identity != expected) continue;
      HANDLE again = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), open.handle, GetCurrentProcess(), &again, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        FailWithLastError(path);
      }
      return again;
    }
  }
  HANDLE opened = CreateFileW(full.c_str(), writes ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                              writes ? kShareReading : kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) FailWithLastError(path);
  if (GetFileType(opened) != FILE_TYPE_DISK) {
    CloseHandle(opened);
    Fail(kAccessDenied, path, reasons::kNameIsADevice);
  }
  if (IdentityOf(opened) != expected) {
    CloseHandle(opened);
    Fail(kAccessDenied, path, reasons::kNameTakenMeanwhile);
  }
  return opened;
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
  if (error != 0) FailWith(error);
}

void Win32System::DeleteFile(const std::string& path, const FileIdentity& identity) {
  const std::wstring name = Widened(path, kCodePage437);
  if (NamesADevice(name)) return;  // never a file the program made
  HANDLE file = CreateFileW(FullPathOfWide(name).c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Gone already; or a name no file can have.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_NAME) return;
    FailWith(error, path);
  }
  // A link, or a file that took the name meanwhile, is not the program's to delete; the one it
  // is goes through the handle open on it, so that no other can take its place meanwhile.
  if (!IsReparsePoint(file) && IdentityOf(file) == identity) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      FailWith(error, path);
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

Files::OpenedFile Win32System::CreateUnnamedFile() {
  return {};  // no such files here: the caller makes a named one
}

void Win32System::NameFile(int, const std::string& path) {
  Fail(kOtherSystemFailure, path, "this system has no unnamed files");
}

Files::NameStatus Win32System::StatusOf(const std::string& path) {
  NameStatus status;
  const std::wstring name = Widened(path, kCodePage437);
  if (path.find('\0') != std::string::npos || NamesADevice(name)) {
    status.kind = NameStatus::Kind::kOther;
    return status;
  }
  HANDLE look = CreateFileW(FullPathOfWide(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (look == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME) {
      return status;
    }
    FailWith(error, path);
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
  status.links = info.nNumberOfLinks;
  return status;
}

void Win32System::ProbeCreatable(const std::wstring& full, const std::string& path) {
  // Made so that it goes when its handle is closed, and shared with nobody meanwhile: the
  // system takes it away even when the process is killed first.
  HANDLE probe = CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    // Taken, yet not there to open: a link that leads nowhere, or a file another program put
    // there just now. Either counts as missing, as it does when a file is to be made.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return;
    FailWith(error, path);
  }
  CloseHandle(probe);
}

void Win32System::RenameFile(const std::string& from, const std::string& to) {
  if (NamesADevice(Widened(to, kCodePage437))) {
    Fail(kAccessDenied, to, reasons::kNameIsADevice);
  }
  if (!MoveFileExW(FullPath(from).c_str(), FullPath(to).c_str(), 0)) FailWithLastError(to);
}

void Win32System::ReplaceFile(const std::string& from, const std::string& to) {
  if (NamesADevice(Widened(to, kCodePage437))) {
    Fail(kAccessDenied, to, reasons::kNameIsADevice);
  }
  if (!MoveFileExW(FullPath(from).c_str(), FullPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    FailWithLastError(to);
  }
}

void Win32System::EnterFolder(const std::string& path) {
  if (NamesADevice(Widened(path, kCodePage437))) Fail(kAccessDenied, path, reasons::kNameIsADevice);
  const std::wstring full = FullPath(path);
  if (!IsFolder(full)) FailWith(ERROR_PATH_NOT_FOUND, path);
  const std::wstring normal = FullPathName(full);
  folder_ = normal.empty() ? full : normal;
}

std::vector<std::string> Win32System::ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  // A device has no names to give: not even a listing is asked of it.
  if (NamesADevice(Widened(path, kCodePage437))) return names;
  WIN32_FIND_DATAW entry;
  std::wstring pattern = FullPath(path);
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // The names are then used as written: the open of the file tells what is wrong with them.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_ACCESS_DENIED || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME) {
      return names;
    }
    FailWith(error, path);
  }
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    // A name that code page 437 cannot hold can be no name of the patch file's.
    if (const std::optional<std::string> narrow = Narrowed(name)) names.push_back(*narrow);
  } while (FindNextFileW(search, &entry));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) FailWith(error, path);
  return names;
}

namespace {

// The name of the lock of the folder `folder`: the same for every path that leads to it, in the
// namespace every session of the machine shares, so that two users' runs see each other.
std::wstring FolderLockName(HANDLE folder, const wchar_t* space) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) return {};
  wchar_t name[96];
  swprintf(name, sizeof name / sizeof name[0], L"%lsmendex-folder-%08lx-%08lx%08lx", space,
           info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
  return name;
}

}  // namespace

void Win32System::LockFolder() {
  if (folder_locked_) return;
  // A named mutex, which Windows takes from a process however it ends (the next owner is told it
  // was abandoned, which is an owner like any other): no lock outlives a run that was killed.
  HANDLE folder = CreateFileW(FullPathOfWide(L".").c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) FailWithLastError(".");
  HANDLE lock = nullptr;
  for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
    const std::wstring name = FolderLockName(folder, space);
    if (!name.empty()) lock = CreateMutexW(nullptr, FALSE, name.c_str());
    if (lock != nullptr) break;
  }
  CloseHandle(folder);
  folder_locked_ = true;  // where no lock can be had, the run goes on without
  if (lock == nullptr) return;
  const DWORD waited = WaitForSingleObject(lock, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return;  // kept to the end
  CloseHandle(lock);
  folder_locked_ = false;
  Fail(kAccessDenied, {}, reasons::kAnotherRunAtWork);
}

void Win32System::HoldSignals() {
  HandleConsoleEvents();
  holds.fetch_add(1);
}

void Win32System::ReleaseSignals() noexcept {
  if (holds.fetch_sub(1) == 1 && interrupted.load()) {
    ExitProcess(STATUS_CONTROL_C_EXIT);  // as the interrupt would have ended it
  }
}

ProgramArguments CommandLineArguments(int, char**) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  ProgramArguments arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) {
    const std::optional<std::string> narrow = Narrowed(wide[i]);
    if (!narrow) {
      arguments.unreadable = {ShownUtf8(wide[i]), FirstCharacterCodePage437Lacks(wide[i])};
      break;
    }
    arguments.words.push_back(*narrow);
  }
  if (wide != nullptr) LocalFree(wide);
  return arguments;
}

}  // namespace mendex
