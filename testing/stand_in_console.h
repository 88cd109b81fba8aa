// A stand-in for the console of Windows, with a screen of its own, for the tests of what
// Win32System gives a console and reads from it: Wine's console takes escape sequences whatever
// its mode, and a test's streams are files, so only a stand-in shows what a real console of
// Windows 7, or one of Windows 10 set to take escape sequences, is given and shows, and what it
// answers when the user types (Enter, Ctrl-Z, Ctrl-C).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32_console.h"

namespace mendex::testing {

constexpr DWORD kTakesEscapes = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING

// A console of 80 columns and 25 lines, as the console functions see it.
class StandInConsole : public Win32Console {
 public:
  static constexpr SHORT kWidth = 80;
  static constexpr SHORT kHeight = 25;
  static constexpr WORD kColours = 0x1F;  // white on blue: what a fill must keep

  // Whether each stream is a console (a redirected one is a file); whether SetConsoleMode
  // takes the escape mode (Windows 10 does, 7 and 8.1 do not).
  bool input_is_console = true;
  bool output_is_console = true;
  bool takes_escapes = true;
  DWORD output_mode = 0x3;  // ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT
  bool no_streams = false;  // the process has no standard handles at all
  std::wstring typed;       // what the user types, handed out by Read
  std::size_t typed_per_read = 512;
  DWORD processes = 2;  // a shell and the program
  std::vector<DWORD> modes_set;
  std::wstring written;              // everything written, escapes and all
  std::vector<std::wstring> writes;  // each write on its own
  int input_flushes = 0;
  // The read (counted from 1; 0 for none) that the user cuts short with Ctrl-C: as the console
  // of Windows answers it, it succeeds with no characters, and ERROR_OPERATION_ABORTED.
  int interrupted_read = 0;
  int reads = 0;

  // What EndProcess throws in place of ending the process, for the test to catch.
  struct Ended {
    UINT status;
  };

  StandInConsole() { Blank(); }

  // Line `row` of the screen, without the blanks at its end.
  std::wstring Line(int row) const {
    std::wstring line(screen_.begin() + row * kWidth, screen_.begin() + (row + 1) * kWidth);
    return line.substr(0, line.find_last_not_of(L' ') + 1);
  }
  bool ScreenIsBlank() const {
    return std::all_of(screen_.begin(), screen_.end(), [](wchar_t c) { return c == L' '; }) &&
           std::all_of(colours_.begin(), colours_.end(), [](WORD c) { return c == kColours; });
  }
  COORD cursor() const { return cursor_; }

  HANDLE StandardHandle(DWORD which) override {
    if (no_streams) return nullptr;
    return which == STD_INPUT_HANDLE ? kInput : which == STD_OUTPUT_HANDLE ? kOutput : kError;
  }
  BOOL GetMode(HANDLE console, DWORD* mode) override {
    if (console == nullptr) return FALSE;
    if (console == kInput) *mode = 0x1F7;
    if (console != kInput) *mode = output_mode;
    return console == kInput ? input_is_console : output_is_console;
  }
  BOOL SetMode(HANDLE console, DWORD mode) override {
    modes_set.push_back(mode);
    if (console == kInput || ((mode & kTakesEscapes) != 0 && !takes_escapes)) return FALSE;
    output_mode = mode;
    return TRUE;
  }
  BOOL Write(HANDLE, const wchar_t* text, DWORD count, DWORD* written_count) override {
    written.append(text, count);
    writes.emplace_back(text, count);
    for (DWORD i = 0; i < count; ++i) Show(text, i, count);
    *written_count = count;
    return TRUE;
  }
  BOOL Read(HANDLE, wchar_t* buffer, DWORD count, DWORD* got) override {
    if (++reads == interrupted_read) {
      *got = 0;
      SetLastError(ERROR_OPERATION_ABORTED);
      return TRUE;
    }
    const std::size_t n = std::min({typed.size(), typed_per_read, std::size_t{count}});
    std::copy(typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    typed.erase(0, n);
    *got = static_cast<DWORD>(n);
    return TRUE;
  }
  BOOL FlushInput(HANDLE) override {
    ++input_flushes;
    return TRUE;
  }
  BOOL ScreenInfo(HANDLE, CONSOLE_SCREEN_BUFFER_INFO* info) override {
    *info = {};
    info->dwSize = {kWidth, kHeight};
    info->dwCursorPosition = cursor_;
    info->wAttributes = kColours;
    info->srWindow = {0, 0, kWidth - 1, kHeight - 1};
    return TRUE;
  }
  BOOL FillCharacters(HANDLE, wchar_t c, DWORD count, COORD at, DWORD* done) override {
    *done = Fill(screen_, c, count, at);
    return TRUE;
  }
  BOOL FillAttributes(HANDLE, WORD colours, DWORD count, COORD at, DWORD* done) override {
    *done = Fill(colours_, colours, count, at);
    return TRUE;
  }
  BOOL SetCursor(HANDLE, COORD at) override {
    cursor_ = at;
    return TRUE;
  }
  DWORD ProcessCount() override { return processes; }
  [[noreturn]] void EndProcess(UINT status) override { throw Ended{status}; }

  // Puts text on the screen, as an earlier program left it.
  void Scribble() {
    std::fill(screen_.begin(), screen_.end(), L'#');
    std::fill(colours_.begin(), colours_.end(), WORD{0x07});
    cursor_ = {5, 20};
  }

 private:
  HANDLE const kInput = reinterpret_cast<HANDLE>(0x1001);
  HANDLE const kOutput = reinterpret_cast<HANDLE>(0x1002);
  HANDLE const kError = reinterpret_cast<HANDLE>(0x1003);

  void Blank() {
    screen_.assign(kWidth * kHeight, L' ');
    colours_.assign(kWidth * kHeight, kColours);
  }
  // Where the character at `at` is in the screen's cells, row by row.
  static std::size_t CellAt(COORD at) { return static_cast<std::size_t>(at.Y * kWidth + at.X); }
  template <typename Cell>
  DWORD Fill(std::vector<Cell>& cells, Cell value, DWORD count, COORD at) {
    const std::size_t start = CellAt(at);
    const std::size_t end = std::min(cells.size(), start + count);
    std::fill(cells.begin() + static_cast<std::ptrdiff_t>(start),
              cells.begin() + static_cast<std::ptrdiff_t>(end), value);
    return static_cast<DWORD>(end - start);
  }
  // Character `i` of a write: an escape sequence where the mode takes them (only the two of
  // the clear are known here), otherwise a character on the screen, as the console shows it.
  void Show(const wchar_t* text, DWORD& i, DWORD count) {
    if ((output_mode & kTakesEscapes) != 0 && text[i] == L'\x1b' && i + 2 < count) {
      if (text[i + 1] == L'[' && text[i + 2] == L'H') {
        cursor_ = {0, 0};
        i += 2;
        return;
      }
      if (i + 3 < count && text[i + 1] == L'[' && text[i + 2] == L'2' && text[i + 3] == L'J') {
        Blank();
        i += 3;
        return;
      }
    }
    if (text[i] == L'\n') {
      cursor_ = {0, static_cast<SHORT>(std::min(cursor_.Y + 1, kHeight - 1))};
      return;
    }
    screen_[CellAt(cursor_)] = text[i] == L'\x1b' ? L'\u2190' : text[i];
    if (++cursor_.X == kWidth) {
      cursor_ = {0, static_cast<SHORT>(std::min(cursor_.Y + 1, kHeight - 1))};
    }
  }

  std::vector<wchar_t> screen_;
  std::vector<WORD> colours_;
  COORD cursor_{0, 0};
};

}  // namespace mendex::testing
