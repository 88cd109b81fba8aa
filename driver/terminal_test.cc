// The program on a real terminal: the screen is cleared and the terminal, not the program,
// echoes what the user types.
#include <string>

#include "testing/process_fixture.h"
#include "testing/terminal_session.h"

namespace mendex {
namespace {

class TerminalTest : public testing::ProcessTest {};

TEST_F(TerminalTest, TheScreenIsClearedAndTypedTextIsShownOnce) {
  dir_.Write("FIX.PAT", testing::PatchText({"END"}));
  testing::TerminalSession terminal(dir_.path(), {});
  if (!terminal.started()) GTEST_SKIP() << "no pseudo-terminal can be had here";
  ASSERT_TRUE(terminal.ReadUntil("Quorrel Publishing: ")) << terminal.screen();
  terminal.Type("fix.pat\n");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.screen();

  const std::string& screen = terminal.screen();
  EXPECT_EQ(screen.rfind("\x1b[H\x1b[2J", 0), 0u) << screen;
  // The terminal echoes the typed line and Enter; the program adds nothing to it.
  EXPECT_NE(screen.find("provided by Quorrel Publishing: fix.pat\r\n\r\nFor future"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Patch sequence complete."), std::string::npos) << screen;
}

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
  EXPECT_EQ(screen.find('\x1b', screen.find("\x1b[2J") + 1), std::string::npos) << screen;
}

}  // namespace
}  // namespace mendex
