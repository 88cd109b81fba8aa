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

}  // namespace
}  // namespace mendex
