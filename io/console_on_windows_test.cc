// The Windows console as Win32System uses it, held against a stand-in console with a screen of
// its own: Wine's console takes escape sequences whatever its mode, and a test's streams are
// files, so only a stand-in shows what a real console of Windows 7, or one of Windows 10 set to
// take escape sequences, is given and shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/console.h"
#include "platform/win32_system.h"
#include "testing/stand_in_console.h"

namespace mendex {
namespace {

using testing::kTakesEscapes;
using testing::StandInConsole;

TEST(Win32ConsoleTest, AConsoleThatCanTakeEscapesIsSetSoAndSetBackAtTheEnd) {
  StandInConsole console;
  console.Scribble();
  {
    Win32System system("", &console);
    EXPECT_EQ(console.modes_set, std::vector<DWORD>{0x3 | kTakesEscapes});
    Console screen(system);
    screen.ClearScreen();
    screen.PrintLine("Korvex Patch Program Version 1.1");
    screen.Flush();
    EXPECT_EQ(console.Line(0), L"Korvex Patch Program Version 1.1");
    EXPECT_EQ(console.Line(20), L"");
  }
  EXPECT_EQ(console.output_mode, 0x3u);  // as the shell had it

  // A console that takes them already is left as it is.
  StandInConsole terminal;
  terminal.output_mode = 0x7;
  { Win32System system("", &terminal); }
  EXPECT_TRUE(terminal.modes_set.empty());
}

TEST(Win32ConsoleTest, AConsoleThatCannotTakeEscapesIsClearedWithoutOne) {
  // Windows 7 and 8.1 refuse the mode: the console shows an ESC as an arrow and "[H[2J" after
  // it, so the clear is made through the console functions.
  StandInConsole console;
  console.takes_escapes = false;
  console.Scribble();
  Win32System system("", &console);
  EXPECT_EQ(console.modes_set, std::vector<DWORD>{0x3 | kTakesEscapes});
  EXPECT_EQ(console.output_mode, 0x3u);
  Console screen(system);
  screen.ClearScreen();
  EXPECT_TRUE(console.ScreenIsBlank());
  EXPECT_EQ(console.cursor().X, 0);
  EXPECT_EQ(console.cursor().Y, 0);
  screen.PrintLine("Korvex Patch Program Version 1.1");
  screen.Print("\x1b[2J", Console::Source::kOutside);  // the patch file's text, shown safely
  screen.EndLine();
  screen.Flush();
  EXPECT_EQ(console.written.find(L'\x1b'), std::wstring::npos);
  EXPECT_EQ(console.Line(0), L"Korvex Patch Program Version 1.1");
  EXPECT_EQ(console.Line(1), L"\u2190[2J");
}

TEST(Win32ConsoleTest, TypedLinesComeInUtf16AndAreReadInCodePage437) {
  StandInConsole console;
  // An a umlaut, a lambda that code page 437 lacks, a line cut in pieces by the reads, and
  // Ctrl-Z at the start of a line: the end of the input, as a console read as a file has it.
  console.typed = L"\u00e4pfel.pat\r\n\u03bb.pat\r\nLINKFIX.PAT\r\n\x1a\r\n";
  console.typed_per_read = 4;
  Win32System system("", &console);
  std::string line;
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kEnded);
  EXPECT_EQ(line, "\x84pfel.pat\r");
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kEnded);
  EXPECT_EQ(line, "?.pat\r");
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kEnded);
  EXPECT_EQ(line, "LINKFIX.PAT\r");
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kNone);
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kNone);  // nothing more typed

  // The typed name, shown back in the advice line, is the name typed.
  console.typed = L"\u00e4pfel.pat\r\n";
  Console screen(system);
  const std::string name = screen.ReadLine("provided by Quorrel Publishing: ");
  EXPECT_EQ(name, "\x84pfel.pat");
  screen.PrintLine("', issue the command 'MENDEX " + name + "' at the");
  screen.Flush();
  EXPECT_NE(console.written.find(L"'MENDEX \u00e4pfel.pat'"), std::wstring::npos);
  EXPECT_EQ(console.written.find(L'\ufffd'), std::wstring::npos);
}

TEST(Win32ConsoleTest, CtrlCAtAQuestionEndsTheProcessAsTheKeyDoesNeverAsTheEndOfTheInput) {
  // Ctrl-C cuts the read short: the console answers it with no characters, which is not the end
  // of the input (Ctrl-Z is), and the process ends as the key ends any program, with the cause
  // on standard error; whatever was typed before stays read.
  for (const int interrupted : {1, 2}) {
    testing::StandInConsole console;
    console.typed = L"LINKFIX.PAT\r\n";
    console.interrupted_read = interrupted;
    Win32System system("", &console);
    Console screen(system);
    std::string name;
    UINT status = 0;
    try {
      name = screen.ReadLine("provided by Quorrel Publishing: ");
      screen.PrintLine("Do you have one of these versions (Y/N)? " + screen.ReadLine(""));
      ADD_FAILURE() << "the run went on after Ctrl-C";
    } catch (const testing::StandInConsole::Ended& ended) {
      status = ended.status;
    } catch (const PlatformFailure& failure) {
      ADD_FAILURE() << "ended as failure " << failure.number;
    }
    EXPECT_EQ(status, static_cast<UINT>(STATUS_CONTROL_C_EXIT)) << interrupted;
    EXPECT_EQ(name, interrupted == 1 ? "" : "LINKFIX.PAT");
    const std::wstring said = L"\nInterrupted by Ctrl-C at the question: the run ends here.\n";
    EXPECT_EQ(console.written.rfind(said), console.written.size() - said.size()) << interrupted;
  }
}

TEST(Win32ConsoleTest, AWindowOfTheProgramsOwnWaitsForEnter) {
  const struct {
    DWORD processes;
    bool input_is_console;
    bool output_is_console;
    bool waits;
  } cases[] = {
      {1, true, true, true},    // started from Explorer
      {2, true, true, false},   // from a Command Prompt, which keeps the window
      {1, false, true, false},  // input from a file
      {1, true, false, false},  // output to a file
  };
  for (const auto& c : cases) {
    StandInConsole console;
    console.processes = c.processes;
    console.input_is_console = c.input_is_console;
    console.output_is_console = c.output_is_console;
    console.typed = L"\r\n";
    {
      Win32System system("", &console);
      system.WaitBeforeTheWindowCloses();
    }
    EXPECT_EQ(console.written, c.waits ? L"\nPress Enter to close this window." : L"")
        << c.processes;
    EXPECT_EQ(console.typed, c.waits ? L"" : L"\r\n") << c.processes;
    EXPECT_EQ(console.input_flushes, c.waits ? 1 : 0) << c.processes;
  }
}

TEST(Win32ConsoleTest, ALongOutputReachesTheConsoleInPiecesThatKeepEveryCharacterWhole) {
  // More than older consoles take in one write, with a character beyond the 16 bits of UTF-16
  // (a pair of surrogates) where a piece of 8192 would cut it.
  StandInConsole console;
  Win32System system("", &console);
  const std::string text = std::string(8191, 'x') + "\xf0\x9f\x98\x80" + std::string(20000, 'y');
  system.WriteOutput(text);
  EXPECT_EQ(console.written, std::wstring(8191, L'x') + L"\U0001F600" + std::wstring(20000, L'y'));
  ASSERT_GT(console.writes.size(), 1u);
  for (const std::wstring& piece : console.writes) {
    EXPECT_LE(piece.size(), 8192u);
    EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF);
  }
}

TEST(Win32ConsoleTest, StreamsTheProcessLacksAreAsNul) {
  // As POSIX puts /dev/null in the place of a closed stream: output goes nowhere, and the
  // input is at its end.
  StandInConsole console;
  console.no_streams = true;
  Win32System system("", &console);
  EXPECT_FALSE(system.OutputIsTerminal());
  system.WriteOutput("Patch sequence complete.\n");
  system.WriteError("mendex: a message\n");
  std::string line;
  EXPECT_EQ(system.ReadInputLine(&line), Streams::InputLine::kNone);
  system.WaitBeforeTheWindowCloses();
  EXPECT_EQ(console.written, L"");
}

}  // namespace
}  // namespace mendex
