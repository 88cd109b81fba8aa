#include "driver/command_line.h"

#include <string_view>

namespace mendex {
namespace {

// The rule of the long option `name`, or of the only one it is a prefix of.
const OptionRule& LongOption(std::string_view name, const std::vector<OptionRule>& rules,
                             const std::string& word) {
  const OptionRule* found = nullptr;
  std::string candidates;
  int matches = 0;
  for (const OptionRule& rule : rules) {
    const std::string_view long_name = rule.long_name;
    if (long_name == name) return rule;
    if (long_name.substr(0, name.size()) == name) {
      found = &rule;
      candidates += std::string(" '--") + rule.long_name + "'";
      ++matches;
    }
  }
  if (matches == 1) return *found;
  if (matches == 0) throw UsageError{"unrecognized option '" + word + "'"};
  throw UsageError{"option '" + word + "' is ambiguous; possibilities:" + candidates};
}

const OptionRule& ShortOption(char name, const std::vector<OptionRule>& rules) {
  for (const OptionRule& rule : rules) {
    if (rule.short_name != 0 && rule.short_name == name) return rule;
  }
  throw UsageError{std::string("invalid option -- '") + name + "'"};
}

}  // namespace

bool CommandLine::Has(const std::string& name) const {
  for (const Option& option : options) {
    if (option.name == name) return true;
  }
  return false;
}

std::string CommandLine::ValueOf(const std::string& name, const std::string& otherwise) const {
  std::string value = otherwise;
  for (const Option& option : options) {
    if (option.name == name) value = option.value;
  }
  return value;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const std::vector<OptionRule>& rules, bool options_first) {
  CommandLine line;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (options_ended || word.size() < 2 || word[0] != '-') {
      line.operands.push_back(word);
      if (options_first) options_ended = true;
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    if (word[1] == '-') {
      const std::size_t equals = word.find('=');
      const std::string_view name = std::string_view(word).substr(2, equals - 2);
      const OptionRule& rule =
          LongOption(name, rules, equals == std::string::npos ? word : word.substr(0, equals));
      const std::string option_word = std::string("--") + rule.long_name;
      if (!rule.takes_value) {
        if (equals != std::string::npos) {
          throw UsageError{"option '" + option_word + "' doesn't allow an argument"};
        }
        line.options.push_back({rule.long_name, ""});
      } else if (equals != std::string::npos) {
        line.options.push_back({rule.long_name, word.substr(equals + 1)});
      } else if (i + 1 < arguments.size()) {
        line.options.push_back({rule.long_name, arguments[++i]});
      } else {
        throw UsageError{"option '" + option_word + "' requires an argument"};
      }
      continue;
    }
    // One or more short options in one word; one that takes a value takes the rest of the
    // word, or the next argument.
    for (std::size_t at = 1; at < word.size(); ++at) {
      const OptionRule& rule = ShortOption(word[at], rules);
      if (!rule.takes_value) {
        line.options.push_back({rule.long_name, ""});
        continue;
      }
      if (at + 1 < word.size()) {
        line.options.push_back({rule.long_name, word.substr(at + 1)});
      } else if (i + 1 < arguments.size()) {
        line.options.push_back({rule.long_name, arguments[++i]});
      } else {
        throw UsageError{std::string("option requires an argument -- '") + word[at] + "'"};
      }
      break;
    }
  }
  return line;
}

}  // namespace mendex
