/*
 * Runs a program on a pseudo-terminal, so that it behaves as it would in front of a user. The
 * constructor forks the child, ReadUntil and Type hold the dialogue, and Wait collects the exit
 * status. ReadSome takes what the program prints and adds it to `screen_`, which ReadUntil
 * searches. Both waits are bounded by kDeadline, and the destructor kills a child that is still
 * running.
 */
#include "testing/terminal_session.h"

#ifdef _WIN32
namespace mendex::testing {

// Windows has no pseudo-terminal: the session never starts, and its tests skip.
TerminalSession::TerminalSession(const std::string&, const std::vector<std::string>&,
                                 const std::string&, const char*, const std::string&) {}
TerminalSession::~TerminalSession() = default;
bool TerminalSession::ReadUntil(const std::string&) { return false; }
void TerminalSession::Type(const std::string&) {}
int TerminalSession::Wait() { return -1; }

}  // namespace mendex::testing
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace mendex::testing {

TerminalSession::TerminalSession(const std::string& directory,
                                 const std::vector<std::string>& arguments,
                                 const std::string& locale, const char* program,
                                 const std::string& output_file) {
  std::vector<const char*> argv{program};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t child = ::forkpty(&terminal_, nullptr, nullptr, &size);
  if (child < 0) return;  // no pseudo-terminal here
  if (child == 0) {
    // Only standard output moves to the file; input and errors stay on the terminal. The file is
    // opened before the change of directory, so a relative name is taken from the test's own
    // directory.
    if (!output_file.empty()) {
      const int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(127);
      ::close(out);
    }
    if (::chdir(directory.c_str()) == 0 && ::setenv("LC_ALL", locale.c_str(), 1) == 0) {
      ::execv(program, const_cast<char* const*>(argv.data()));
    }
    ::_exit(127);
  }
  child_ = child;
}

TerminalSession::~TerminalSession() {
  // Wait sets `child_` to -1 once the child is collected. The check matters, because kill with -1
  // would signal every process the user may signal.
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (terminal_ >= 0) ::close(terminal_);
}

TerminalSession::Read TerminalSession::ReadSome(std::chrono::milliseconds timeout) {
  pollfd ready{terminal_, POLLIN, 0};
  const int polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
  // A signal during the wait is no reason to give up: it counts as nothing read, and the caller's
  // deadline decides whether to go on.
  if (polled < 0) return errno == EINTR ? Read::kNothing : Read::kClosed;
  if (polled == 0) return Read::kNothing;
  char buffer[4096];
  const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return Read::kNothing;
  if (n <= 0) return Read::kClosed;  // EIO: the program has closed the terminal
  screen_.append(buffer, static_cast<std::size_t>(n));
  return Read::kData;
}

bool TerminalSession::ReadUntil(const std::string& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // The search covers everything shown since the start, so text that has already appeared is found
  // at once, even if the test means a later repeat of it.
  while (screen_.find(wanted) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (ReadSome(std::chrono::milliseconds(100)) == Read::kClosed) {
      return screen_.find(wanted) != std::string::npos;
    }
  }
  return true;
}

void TerminalSession::Type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    // The terminal may accept only part of the keys, so the rest is sent from where the last write
    // stopped. An error other than an interruption drops what remains without a report.
    const ssize_t n = ::write(terminal_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int TerminalSession::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      // The process id is free for reuse from here on, so the destructor must not signal it. The
      // loop below then gathers output still held by the terminal, until 100 ms pass without any.
      child_ = -1;
      while (ReadSome(std::chrono::milliseconds(100)) == Read::kData) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return -1;  // the destructor kills it
    // Reading while waiting keeps the program from blocking on a full terminal buffer, which would
    // stop it from ever ending. Once the terminal is closed ReadSome returns at once, and the
    // sleep prevents a busy loop.
    if (ReadSome(std::chrono::milliseconds(50)) == Read::kClosed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace mendex::testing
#endif
