// A program's arguments read as the GNU tools read theirs: short options (-v, and several in one
// word, -yv), long ones (--verbose, or any prefix that names one alone, --verb), a value after
// "=" or as the next argument, and "--" to end the options.
#pragma once

#include <string>
#include <vector>

namespace mendex {

// An option a program takes: its letter, its long name, and whether a value comes with it.
struct OptionRule {
  char short_name;        // 0 for none
  const char* long_name;  // without its "--"
  bool takes_value;
};

struct CommandLine {
  struct Option {
    std::string name;  // the long name
    std::string value;
  };
  std::vector<Option> options;  // in the order given
  std::vector<std::string> operands;

  bool Has(const std::string& name) const;
};

// Thrown for arguments that break the rules; `message` is what GNU getopt would say.
struct UsageError {
  std::string message;
};

// Reads `arguments` (the program's name left out). With `options_first`, the first operand ends
// the options, so that the words after it stay operands, whatever they start with; otherwise
// options and operands may come in any order. "-" alone is an operand.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const std::vector<OptionRule>& rules, bool options_first);

}  // namespace mendex
