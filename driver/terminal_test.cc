// The program on a real terminal: the screen is cleared and the terminal, not the program,
// echoes what the user types.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "testing/process_fixture.h"

namespace mendex {
namespace {

class TerminalTest : public testing::ProcessTest {
 protected:
  // Reads from the terminal until `wanted` has come or the program has ended.
  void ReadUntil(int terminal, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen_.find(wanted) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd ready{terminal, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n <= 0) return;  // the program has ended and closed the terminal
      screen_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  std::string screen_;
};

TEST_F(TerminalTest, TheScreenIsClearedAndTypedTextIsShownOnce) {
  dir_.Write("FIX.PAT", testing::PatchText({"END"}));
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir_.path().c_str()) == 0) ::execl(MENDEX_BINARY, MENDEX_BINARY, nullptr);
    ::_exit(127);
  }
  ReadUntil(terminal, "Quorrel Publishing: ");
  ASSERT_EQ(::write(terminal, "fix.pat\n", 8), 8);
  ReadUntil(terminal, "Patch sequence complete.");
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);

  EXPECT_EQ(screen_.rfind("\x1b[H\x1b[2J", 0), 0u) << screen_;
  // The terminal echoes the typed line and Enter; the program adds nothing to it.
  EXPECT_NE(screen_.find("provided by Quorrel Publishing: fix.pat\r\n\r\nFor future"),
            std::string::npos)
      << screen_;
  EXPECT_NE(screen_.find("Patch sequence complete."), std::string::npos);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace mendex
