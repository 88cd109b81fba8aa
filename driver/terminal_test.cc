// The program on a real terminal: the screen is cleared and the terminal, not the program,
// echoes what the user types.

#include <string>

#include "testing/process_fixture.h"
#include "testing/terminal_session.h"

namespace mendex {
namespace {

class TerminalTest : public testing::ProcessTest {};

// No name is given on the command line, so the program asks. The file on disk is FIX.PAT and the
// answer is fix.pat: a name in another letter case is found when no file has the typed one.
TEST_F(TerminalTest, TheScreenIsClearedAndTypedTextIsShownOnce) {
  dir_.Write("FIX.PAT", testing::PatchText({"END"}));
  testing::TerminalSession terminal(dir_.path(), {});
  if (!terminal.started()) GTEST_SKIP() << "no pseudo-terminal can be had here";
  // Typing has to wait for the question, so that the echoed name lands after it on the screen. A
  // failed wait ends the test here, before anything is typed.
  ASSERT_TRUE(terminal.ReadUntil("Quorrel Publishing: ")) << terminal.screen();
  terminal.Type("fix.pat\n");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.screen();

  const std::string& screen = terminal.screen();
  // rfind with position 0 tests for a prefix: the clear screen must be the very first output.
  EXPECT_EQ(screen.rfind("\x1b[H\x1b[2J", 0), 0u) << screen;
  // The terminal echoes the typed line and Enter; the program adds nothing to it.
  EXPECT_NE(screen.find("provided by Quorrel Publishing: fix.pat\r\n\r\nFor future"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Patch sequence complete."), std::string::npos) << screen;
}

// In code page 437 the byte 81 is ü and c9 cd bb are a box top. The escape byte 1b has a glyph
// there as well, the left arrow, and showing that glyph leaves the rest of the sequence as
// harmless plain text. The bell, 07, goes out as it is.
TEST_F(TerminalTest, PatchFileTextIsShownInCodePage437AndCannotDriveTheTerminal) {
  dir_.Write("FIX.PAT", testing::PatchText({"'M\x81ller \xc9\xcd\xbb",
                                            "'\x1b]0;pwned\x07 \x1b[7mreverse\x1b[2J", "END"}));
  testing::TerminalSession terminal(dir_.path(), {"FIX.PAT"});
  if (!terminal.started()) GTEST_SKIP() << "no pseudo-terminal can be had here";
  EXPECT_EQ(terminal.Wait(), 0) << terminal.screen();

  const std::string& screen = terminal.screen();
  EXPECT_NE(screen.find("\r\nMüller ╔═╗\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\n←]0;pwned\x07 ←[7mreverse←[2J\r\n"), std::string::npos) << screen;
  // The only escape sequence the terminal gets is the program's own clear screen.
  EXPECT_EQ(screen.find('\x1b', 1), screen.find("\x1b[2J"));
  // The clear screen holds two escape bytes, at positions 0 and 3. The text from the patch file
  // also contains [2J, but after an arrow, so this search finds the program's own.
  EXPECT_EQ(screen.find('\x1b', screen.find("\x1b[2J") + 1), std::string::npos) << screen;
}

// Whether the only escape sequence on `screen` is the program's own clear screen at its start.
bool NoEscapeButTheClearScreen(const std::string& screen) {
  // Without the clear screen at the start nothing is skipped, so then a single escape byte
  // anywhere makes the result false.
  const std::string clear = "\x1b[H\x1b[2J";
  const std::size_t after = screen.rfind(clear, 0) == 0 ? clear.size() : 0;
  return screen.find('\x1b', after) == std::string::npos;
}

// Characters without an ASCII likeness become question marks, ü and the bell among them; box
// corners become + and the double bar =. The escapes come in through the file name, a comment, a
// target name and a bad line, so that each way to the screen is tried.
TEST_F(TerminalTest, OutsideAUtf8LocaleOutsideTextIsPlainAscii) {
  // A Latin-1 xterm, the Linux console, LC_ALL=C: the bytes of UTF-8 glyphs would hold C1
  // controls there (the E2 95 9D of a box corner holds OSC).
  const std::string name = "\x1b]0;t\x07.pat";
  dir_.Write(name, testing::PatchText({"'M\x81ller \xc9\xcd\xbb \xbc\xbe \x9b\x9d", "XA,\x1b[2JB",
                                       "P", "S\x1b[7m", "END"}));
  // One of the two targets must be present: the program then asks whether to go on without the
  // other, and its question shows the missing name.
  dir_.Write("A.EXE", "MZ");
  testing::TerminalSession terminal(dir_.path(), {name}, "C");
  if (!terminal.started()) GTEST_SKIP() << "no pseudo-terminal can be had here";
  ASSERT_TRUE(terminal.ReadUntil("(Y/N)? ")) << terminal.screen();
  terminal.Type("y\n");
  // After the answer the run reaches the malformed S line, which ends it with status 2.
  EXPECT_EQ(terminal.Wait(), 2) << terminal.screen();

  const std::string& screen = terminal.screen();
  EXPECT_TRUE(NoEscapeButTheClearScreen(screen)) << screen;
  // The cast matters: where char is signed, a byte of 0x80 or more is negative and would pass the
  // comparison.
  for (const char c : screen) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << screen;
  // The name is shown in upper case, so the t of the sequence appears as T, and the m of the S
  // line below as M.
  EXPECT_NE(screen.find("patch file ?]0;T?.PAT.\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\nM?ller +=+ ++ ??\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\nA.EXE, ?[2JB.EXE.\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("has occurred in: S?[7M\r\n"), std::string::npos) << screen;
}

TEST_F(TerminalTest, InAUtf8LocaleEveryPieceOfOutsideTextShowsItsEscapesAsGlyphs) {
  // The patch file's own name, the line of error 2001, and a file named on standard error.
  const std::string name = "\x1b]0;t\x07.pat";
  dir_.Write(name, testing::PatchText({"X\x1b[2JK", "S\x1b[7m", "END"}));
  if (!testing::TempDir::kCanLink) GTEST_SKIP() << testing::TempDir::kWhyNoLinks;
  ASSERT_TRUE(dir_.Link("/etc/passwd", "\x1b[2JK.EXE"));
  testing::TerminalSession terminal(dir_.path(), {name});
  if (!terminal.started()) GTEST_SKIP() << "no pseudo-terminal can be had here";
  EXPECT_EQ(terminal.Wait(), 2) << terminal.screen();
  const std::string& screen = terminal.screen();
  EXPECT_TRUE(NoEscapeButTheClearScreen(screen)) << screen;
  // A name's bell is a character of it, shown as its picture, as every other control byte.
  EXPECT_NE(screen.find("patch file ←]0;T•.PAT.\r\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find('\x07'), std::string::npos) << screen;
  EXPECT_NE(screen.find("mendex: ←[2JK.EXE: error 75: a symbolic link on the way leads out"),
            std::string::npos)
      << screen;

  dir_.Write(name, testing::PatchText({"P", "S\x1b[7m", "END"}));
  testing::TerminalSession again(dir_.path(), {name});
  EXPECT_EQ(again.Wait(), 2) << again.screen();
  EXPECT_TRUE(NoEscapeButTheClearScreen(again.screen())) << again.screen();
  EXPECT_NE(again.screen().find("has occurred in: S←[7M\r\n"), std::string::npos) << again.screen();
}

TEST_F(TerminalTest, TheCheckerShowsItsReportAndItsRefusalsSafely) {
  const std::string name = "\x1b]0;t\x07.pat";
  dir_.Write(name, testing::PatchText({"V\x1b[2J", "X\x1b[5mA", "P\x1b[5mA", "END"}));
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    testing::TerminalSession check(dir_.path(), {"--check", name}, locale, MENDEX_MAKE_BINARY);
    if (!check.started()) GTEST_SKIP() << "no pseudo-terminal can be had here";
    EXPECT_EQ(check.Wait(), 1) << check.screen();
    EXPECT_EQ(check.screen().find('\x1b'), std::string::npos) << check.screen();
    EXPECT_EQ(check.screen().find('\x07'), std::string::npos) << check.screen();
    EXPECT_NE(check.screen().find(std::string(locale) == "C" ? "?]0;t?.pat:1:" : "←]0;t•.pat:1:"),
              std::string::npos)
        << check.screen();

    testing::TerminalSession refusal(dir_.path(), {"\x1b[2Jold.exe", "new.exe"}, locale,
                                     MENDEX_MAKE_BINARY);
    EXPECT_EQ(refusal.Wait(), 1) << refusal.screen();
    EXPECT_EQ(refusal.screen().find('\x1b'), std::string::npos) << refusal.screen();
    EXPECT_NE(refusal.screen().find("cannot read "), std::string::npos) << refusal.screen();
  }
}

TEST_F(TerminalTest, APatchFileMadeOntoATerminalCannotDriveIt) {
  // A file whose name holds an escape sequence, and a comment that does: the patch file's
  // text, written to a terminal, shows them; written to a pipe, it is the file's own bytes.
  const std::string name = "e\x1b]2;t\x07.exe";
  dir_.MakeFolder("old");
  dir_.MakeFolder("new");
  dir_.Write("old/" + name, testing::SampleBytes(3000, 1));
  dir_.Write("new/" + name, testing::SampleBytes(3000, 2));
  const std::vector<std::string> arguments = {"--no-signature", "--comment=\x1b[2Jhello",
                                              "old/" + name, "new/" + name};
  testing::TerminalSession make(dir_.path(), arguments, "C.UTF-8", MENDEX_MAKE_BINARY);
  if (!make.started()) GTEST_SKIP() << "no pseudo-terminal can be had here";
  EXPECT_EQ(make.Wait(), 0) << make.screen();
  EXPECT_EQ(make.screen().find('\x1b'), std::string::npos) << make.screen();
  EXPECT_NE(make.screen().find("'←[2Jhello"), std::string::npos) << make.screen();
  EXPECT_NE(make.screen().find("\nXE←]2;T•.EXE\r"), std::string::npos) << make.screen();
  EXPECT_EQ(make.screen().find('\x07'), std::string::npos) << make.screen();
  const testing::ProcessResult piped =
      Run(arguments, "", testing::ProcessOptions::Of(MENDEX_MAKE_BINARY));
  EXPECT_EQ(piped.output.rfind("'\x1b[2Jhello\r\n", 0), 0u);
}

// With standard output in a log, the user would face a silent wait. The question must reach the
// terminal through standard error, which is what ReadUntil sees here.
TEST_F(TerminalTest, AQuestionWhoseOutputGoesToALogIsAlsoAskedOnStandardError) {
  dir_.Write("FIX.PAT", testing::PatchText({"C3.00A", "END"}));
  // The log has a folder of its own, so it does not appear among the files the program works on.
  testing::TempDir logs;
  const std::string log = logs.path() + "/mendex.log";
  testing::TerminalSession terminal(dir_.path(), {"FIX.PAT"}, "C.UTF-8", MENDEX_BINARY, log);
  if (!terminal.started()) GTEST_SKIP() << "no pseudo-terminal can be had here";
  ASSERT_TRUE(terminal.ReadUntil("Do you wish to continue using this patch file (Y/N)? "))
      << terminal.screen();
  terminal.Type("y\n");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.screen();
  // The log reads as the console would have shown the session.
  EXPECT_NE(logs.Read("mendex.log").find("(Y/N)? y\n"), std::string::npos);
}

TEST_F(TerminalTest, StandardErrorOnATerminalIsShownSafelyWhileTheOutputGoesToALog) {
  const std::string name = "E\x1b]2;OWNED\x07";
  dir_.Write(name + ".EXE", "0123456789");
  dir_.Write("FIX.PAT", testing::Patch{"X" + name, "P" + name}
                            .Block("S2:1:217:", {"M1:1:50", "D65"})
                            .Line("END")
                            .Text());
  testing::TempDir logs;
  const std::string log = logs.path() + "/mendex.log";
  testing::TerminalSession terminal(dir_.path(), {"-v", "FIX.PAT"}, "C.UTF-8", MENDEX_BINARY, log);
  if (!terminal.started()) GTEST_SKIP() << "no pseudo-terminal can be had here";
  EXPECT_EQ(terminal.Wait(), 0) << terminal.screen();
  EXPECT_EQ(terminal.screen().find('\x1b'), std::string::npos) << terminal.screen();
  EXPECT_EQ(terminal.screen().find('\x07'), std::string::npos) << terminal.screen();
  EXPECT_NE(terminal.screen().find("FIX.PAT:3: E←]2;OWNED•.EXE: offset 2, 1 byte: written"),
            std::string::npos)
      << terminal.screen();
  EXPECT_EQ(dir_.Read(name + ".EXE"), "01A3456789");
}

}  // namespace
}  // namespace mendex
