// The entry of both programs in a console window of their own, which Explorer opens for them and
// which closes the moment they end: every ending waits for Enter, so that its words can be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/outcome.h"
#include "driver/entry.h"
#include "driver/make_status.h"
#include "driver/mendex.h"
#include "driver/mendex_make.h"
#include "platform/win32_system.h"
#include "testing/patch_builder.h"
#include "testing/stand_in_console.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

const ProgramArguments::Unreadable kLukasz = {"C:\\Users\\\xc5\x81ukasz\\LINKFIX.PAT", "\xc5\x81"};

TEST(ProgramEntryOnWindowsTest, EveryEndingWaitsForEnterInAWindowOfItsOwn) {
  const std::wstring wait = L"\nPress Enter to close this window.";
  const std::wstring refusal =
      L": C:\\Users\\\u0141ukasz\\LINKFIX.PAT: the argument holds \u0141, a character that code "
      L"page 437, the patch files' own, cannot hold: name the file by a path without it\n";
  const struct {
    ProgramArguments arguments;
    bool make;          // mendex-make, not mendex
    DWORD processes;    // 1: a window of its own; 2: a Command Prompt's
    std::wstring said;  // what the console shows before the wait
    int status;
  } cases[] = {
      {{{}, kLukasz}, false, 1, L"mendex" + refusal, kExitUsage},
      {{{}, kLukasz}, true, 1, L"mendex-make" + refusal, kMakeUsage},
      {{{"--frobnicate"}, std::nullopt}, true, 1, L"", kMakeUsage},
      {{{}, kLukasz}, false, 2, L"mendex" + refusal, kExitUsage},
  };
  for (const auto& c : cases) {
    testing::StandInConsole console;
    console.processes = c.processes;
    console.typed = L"\r\n";
    int status = -1;
    {
      Win32System system("", &console);
      status = c.make ? RunProgram(system, c.arguments, "mendex-make", kMakeUsage, RunMendexMake)
                      : RunProgram(system, c.arguments, "mendex", kExitUsage, RunMendexCommand);
    }
    EXPECT_EQ(status, c.status);
    if (!c.said.empty()) {
      EXPECT_EQ(console.written, c.processes == 1 ? c.said + wait : c.said) << c.processes;
    }
    EXPECT_EQ(
        console.written.size() > wait.size() &&
            console.written.compare(console.written.size() - wait.size(), wait.size(), wait) == 0,
        c.processes == 1);
    EXPECT_EQ(console.typed, c.processes == 1 ? L"" : L"\r\n");  // Enter was read
  }
}

TEST(ProgramEntryOnWindowsTest, CtrlCAtAQuestionEndsTheRunWithNothingWrittenAndNoErrorNumber) {
  // The run asks whether the Korvex version is one of the patch file's; the user presses Ctrl-C.
  testing::TempDir dir;
  dir.Write("A.EXE", "0123456789");
  dir.Write("FIX.PAT", "C3.00A\r\nXA.EXE\r\nPA.EXE\r\nS0:1:217:\r\nD33\r\nEND\r\n");
  testing::StandInConsole console;
  console.interrupted_read = 1;
  UINT status = 0;
  try {
    Win32System system(dir.path(), &console);
    RunProgram(system, {{"FIX.PAT"}, std::nullopt}, "mendex", kExitUsage, RunMendexCommand);
    ADD_FAILURE() << "the run went on after Ctrl-C";
  } catch (const testing::StandInConsole::Ended& ended) {
    status = ended.status;
  }
  EXPECT_EQ(status, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  const std::wstring asked = L"(Y/N)? ";
  const std::wstring said = L"\nInterrupted by Ctrl-C at the question: the run ends here.\n";
  EXPECT_EQ(console.written.rfind(asked + said),
            console.written.size() - asked.size() - said.size())
      << std::string(console.written.begin(), console.written.end());
  EXPECT_EQ(console.written.find(L"error"), std::wstring::npos);
  EXPECT_EQ(dir.Read("A.EXE"), "0123456789");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"A.EXE", "FIX.PAT"}));
}

// What a run of mendex showed on a console shared by `processes` (1: a window of its own),
// started in `folder` with `arguments`, and its exit status; Enter closes the window.
struct Shown {
  int status;
  std::string shown;
};
Shown RunInAWindow(const std::string& folder, const std::vector<std::string>& arguments,
                   DWORD processes) {
  testing::StandInConsole console;
  console.processes = processes;
  console.typed = L"\r\n";
  int status = -1;
  {
    Win32System system(folder, &console);
    status = RunProgram(system, {arguments, std::nullopt}, "mendex", kExitUsage, RunMendexCommand);
  }
  return {status, std::string(console.written.begin(), console.written.end())};
}

// A patch file dropped onto mendex.exe in Explorer: a window of its own, started in the user's
// folder, and the path of the patch file in the folder of the EXE files.
TEST(ProgramEntryOnWindowsTest, ADroppedPatchFileRunsInItsOwnFolderAndSaysSo) {
  testing::TempDir home;
  testing::TempDir korvex;
  korvex.MakeFolder("SUB");
  const std::string patch =
      testing::Patch{"XA.EXE", "PA.EXE"}.Block("S0:1:217:", {"D33"}).Line("END").Text();
  const std::string note = "Running in the folder of the patch file: ";
  const std::string top = korvex.path() + "\\";
  const char* const kNone = "none";
  const struct {
    std::string started_in;
    std::vector<std::string> arguments;
    DWORD processes;          // 1: Explorer's window of its own; 2: a Command Prompt's
    std::string folder_told;  // "" where the run stays where it was started
    std::string patched;      // the folder of korvex whose A.EXE the run patches, or kNone
  } cases[] = {
      {home.path(), {top + "LINKFIX.PAT"}, 1, top, ""},
      {home.path(), {top + "SUB\\LINKFIX.PAT"}, 1, top + "SUB\\", "SUB\\"},
      {korvex.path(), {"SUB\\LINKFIX.PAT"}, 1, "SUB\\", "SUB\\"},
      // In its own folder already: nothing to tell.
      {korvex.path(), {top + "LINKFIX.PAT"}, 1, "", ""},
      // From a Command Prompt, or with -C, the folder is the user's choice.
      {home.path(), {top + "LINKFIX.PAT"}, 2, "", kNone},
      {home.path(), {"-C", ".", top + "LINKFIX.PAT"}, 1, "", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " from " + c.started_in + " in a window of " +
                 (c.processes == 1 ? "its own" : "a shell"));
    for (const std::string sub : {"", "SUB\\"}) {
      korvex.Write(sub + "A.EXE", "0123456789");
      korvex.Write(sub + "LINKFIX.PAT", patch);
    }
    const Shown run = RunInAWindow(c.started_in, c.arguments, c.processes);
    EXPECT_EQ(run.status, c.patched == kNone ? 1 : 0);
    const std::string& shown = run.shown;
    // What stands before the banner, the line ends of the wrap at column 80 left out.
    std::string before_banner = shown.substr(0, shown.find("Korvex Patch Program Version"));
    before_banner.erase(std::remove(before_banner.begin(), before_banner.end(), '\n'),
                        before_banner.end());
    EXPECT_EQ(before_banner, "\x1b[H\x1b[2J" + (c.folder_told.empty() ? "" : note + c.folder_told))
        << shown;
    for (const std::string sub : {"", "SUB\\"}) {
      EXPECT_EQ(korvex.Read(sub + "A.EXE"), sub == c.patched ? "!123456789" : "0123456789")
          << sub << "\n"
          << shown;
    }
    EXPECT_EQ(home.Names(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace mendex
