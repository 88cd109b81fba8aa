// Runs the real mendex binary in a directory, as a user would from a shell.
#pragma once

#include <string>
#include <vector>

namespace mendex::testing {

struct ProcessResult {
  std::string output;    // standard output
  std::string errors;    // standard error
  int exit_status = -1;  // 128 + the signal for a program ended by one
};

struct ProcessOptions {
  bool input_closed = false;         // start it with standard input closed, as `<&-` does
  std::vector<std::string> wrapper;  // a command to run it under, such as strace and its options
  const char* program = nullptr;     // the binary: mendex, unless another is named
  long file_size_limit = -1;         // bytes, as `ulimit -f` sets it; -1 for none
  std::vector<std::string> environment;  // NAME=VALUE settings added to the test's own
  int as_user = -1;  // run as this user (and group) id, when the test runs as root
  // On Windows: the arguments are given in UTF-8, to reach the program as the characters they
  // are, beyond those of code page 437, the bytes of its names (POSIX gives bytes as they are).
  bool arguments_in_utf8 = false;
  // On Windows: the arguments are joined by blanks as they are, not quoted, as a line is typed
  // at a Command Prompt ("/c" and the line, for cmd.exe).
  bool arguments_as_typed = false;

  static ProcessOptions InputClosed() {
    ProcessOptions options;
    options.input_closed = true;
    return options;
  }
  static ProcessOptions Under(std::vector<std::string> wrapper) {
    ProcessOptions options;
    options.wrapper = std::move(wrapper);
    return options;
  }
  static ProcessOptions Of(const char* program) {
    ProcessOptions options;
    options.program = program;
    return options;
  }
};

// Runs mendex (or options.program) with `arguments` in `directory`, with `input` as its
// standard input. It leaves no core file behind, whatever signal ends it.
ProcessResult RunMendexProcess(const std::string& directory,
                               const std::vector<std::string>& arguments,
                               const std::string& input = "", const ProcessOptions& options = {});

}  // namespace mendex::testing
