// Runs the real mendex binary on a pseudo-terminal, as a user at a terminal would: what the
// program writes arrives as the terminal shows it, and what is typed goes through the
// terminal's line discipline (its echo included). Every wait has a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace mendex::testing {

class TerminalSession {
 public:
  static constexpr std::chrono::seconds kDeadline{20};

  // Starts mendex (or `program`) with `arguments` in `directory`, in the locale `locale` (what
  // LC_ALL is set to); with `output_file`, its standard output goes to that file, and only its
  // standard input and standard error are the terminal. started() is false when no
  // pseudo-terminal can be had here; a test then skips.
  TerminalSession(const std::string& directory, const std::vector<std::string>& arguments,
                  const std::string& locale = "C.UTF-8", const char* program = MENDEX_BINARY,
                  const std::string& output_file = "");
  // Kills the program if it is still running.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return child_ > 0; }

  // Reads what the terminal shows until it holds `wanted`, the program closes the terminal, or
  // the deadline passes. Returns whether `wanted` came.
  bool ReadUntil(const std::string& wanted);
  // Types `keys` at the terminal.
  void Type(const std::string& keys);
  // Reads until the program ends and returns its exit status, or -1 when it had to be killed
  // at the deadline.
  int Wait();

  // Everything the terminal has shown so far, "\r\n" line ends and escape sequences included.
  const std::string& screen() const { return screen_; }

 private:
  enum class Read { kData, kNothing, kClosed };
  // Reads what arrives within `timeout`.
  Read ReadSome(std::chrono::milliseconds timeout);

  int terminal_ = -1;
  pid_t child_ = -1;
  std::string screen_;
};

}  // namespace mendex::testing
