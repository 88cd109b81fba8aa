/*
 * Passes each console operation straight to its Windows function and hands the result back
 * unchanged, so a caller checks the returned BOOL, then GetLastError. The calls are virtual and
 * reach their users through one shared object.
 */
#include "platform/win32_console.h"

namespace mendex {

HANDLE Win32Console::StandardHandle(DWORD which) { return GetStdHandle(which); }

BOOL Win32Console::GetMode(HANDLE console, DWORD* mode) { return GetConsoleMode(console, mode); }

BOOL Win32Console::SetMode(HANDLE console, DWORD mode) { return SetConsoleMode(console, mode); }

BOOL Win32Console::Write(HANDLE console, const wchar_t* text, DWORD count, DWORD* written) {
  // `count` and `written` are in UTF-16 units, not bytes: a character beyond U+FFFF counts as two.
  return WriteConsoleW(console, text, count, written, nullptr);
}

BOOL Win32Console::Read(HANDLE console, wchar_t* buffer, DWORD count, DWORD* got) {
  return ReadConsoleW(console, buffer, count, got, nullptr);
}

BOOL Win32Console::FlushInput(HANDLE console) { return FlushConsoleInputBuffer(console); }

BOOL Win32Console::ScreenInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) {
  return GetConsoleScreenBufferInfo(console, info);
}

BOOL Win32Console::FillCharacters(HANDLE console, wchar_t c, DWORD count, COORD at, DWORD* done) {
  // The fill runs on over row ends: 2000 cells from (0, 0) cover an 80 by 25 buffer. Colours stay
  // until FillAttributes.
  return FillConsoleOutputCharacterW(console, c, count, at, done);
}

BOOL Win32Console::FillAttributes(HANDLE console, WORD attributes, DWORD count, COORD at,
                                  DWORD* done) {
  return FillConsoleOutputAttribute(console, attributes, count, at, done);
}

BOOL Win32Console::SetCursor(HANDLE console, COORD at) {
  return SetConsoleCursorPosition(console, at);
}

DWORD Win32Console::ProcessCount() {
  DWORD processes[2];
  // With more than two processes the array is left unfilled, but the full count is still returned,
  // such as 3.
  return GetConsoleProcessList(processes, 2);
}

void Win32Console::EndProcess(UINT status) { ExitProcess(status); }

Win32Console& SystemConsole() {
  static Win32Console console;  // no state of its own: every call goes to Windows
  return console;
}

}  // namespace mendex
