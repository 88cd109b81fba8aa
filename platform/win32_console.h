// The console functions that Win32System uses on its standard streams, gathered in one class,
// so that a test can put a stand-in console in their place: Wine's console interprets escape
// sequences whatever its mode, keeps no screen a test could read, and a test's streams are
// files, not consoles. The class itself calls Windows; a stand-in overrides every function.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on
// windows.h makes DeleteFile and ReplaceFile macros; System has calls of those names.
#undef DeleteFile
#undef ReplaceFile

namespace mendex {

class Win32Console {
 public:
  virtual ~Win32Console() = default;

  // GetStdHandle: the handle of a standard stream (STD_INPUT_HANDLE and so on); null or
  // INVALID_HANDLE_VALUE where the process has none.
  virtual HANDLE StandardHandle(DWORD which);
  // GetConsoleMode and SetConsoleMode; GetConsoleMode fails for whatever is no console.
  virtual BOOL GetMode(HANDLE console, DWORD* mode);
  virtual BOOL SetMode(HANDLE console, DWORD mode);
  // WriteConsoleW and ReadConsoleW.
  virtual BOOL Write(HANDLE console, const wchar_t* text, DWORD count, DWORD* written);
  virtual BOOL Read(HANDLE console, wchar_t* buffer, DWORD count, DWORD* got);
  // FlushConsoleInputBuffer: what was typed and not yet read goes.
  virtual BOOL FlushInput(HANDLE console);
  // GetConsoleScreenBufferInfo, FillConsoleOutputCharacterW, FillConsoleOutputAttribute and
  // SetConsoleCursorPosition: the screen, for clearing it without escape sequences.
  virtual BOOL ScreenInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info);
  virtual BOOL FillCharacters(HANDLE console, wchar_t c, DWORD count, COORD at, DWORD* done);
  virtual BOOL FillAttributes(HANDLE console, WORD attributes, DWORD count, COORD at, DWORD* done);
  virtual BOOL SetCursor(HANDLE console, COORD at);
  // GetConsoleProcessList: how many processes share the console; 0 without a console.
  virtual DWORD ProcessCount();
  // ExitProcess: the process ends with `status`, as a console event ends it.
  [[noreturn]] virtual void EndProcess(UINT status);
};

// The console functions of Windows itself.
Win32Console& SystemConsole();

}  // namespace mendex
