/*
 * Splits a program's words into options, stored under their full long names, and operands.
 * ParseCommandLine takes the words in order from a shared Words cursor and hands each option word
 * to the long or the short reader, which may take one more word from the same cursor as a value.
 * The rules are searched by LongOption and ShortOption, and the first word that breaks them ends
 * the reading with a UsageError, so no partly filled CommandLine is returned.
 */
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
    // An exact name wins at once, even after prefix matches: with rules "verbose" and "verb",
    // "--verb" is not ambiguous.
    if (long_name == name) return rule;
    if (long_name.substr(0, name.size()) == name) {
      // Holds the latest match, so it may be used only when `matches` is 1.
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
    // A rule without a letter has 0 here and must not match a NUL character in the word.
    if (rule.short_name != 0 && rule.short_name == name) return rule;
  }
  throw UsageError{std::string("invalid option -- '") + name + "'"};
}

// The words of a command line, taken one at a time: an option's value may be the next one.
class Words {
 public:
  explicit Words(const std::vector<std::string>& arguments) : arguments_(arguments) {}
  bool Left() const { return next_ < arguments_.size(); }
  // Call only after Left() has returned true; there is no check here. The reference points into
  // the caller's vector and stays good as the cursor moves on.
  const std::string& Take() { return arguments_[next_++]; }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
};

// "--name", "--name=value" or "--name value", with the name perhaps abbreviated.
void ReadLongOption(const std::string& word, Words& words, const std::vector<OptionRule>& rules,
                    CommandLine& line) {
  const std::size_t equals = word.find('=');
  // For "--out=a=b" `equals` is 5, so the name is the 3 characters "out" and the value later is
  // "a=b". Without "=" the count is huge and substr stops at the end of the word.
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
    // "--name=" gives an empty value, which counts as a value given.
    line.options.push_back({rule.long_name, word.substr(equals + 1)});
  } else if (words.Left()) {
    // The next word is taken whatever it starts with, even "--".
    line.options.push_back({rule.long_name, words.Take()});
  } else {
    throw UsageError{"option '" + option_word + "' requires an argument"};
  }
}

// One or more short options in one word; one that takes a value takes the rest of the word,
// or the next one.
void ReadShortOptions(const std::string& word, Words& words, const std::vector<OptionRule>& rules,
                      CommandLine& line) {
  // Starts past the "-". If y takes no value and o does, "-yofile" gives y, then o with the value
  // "file".
  for (std::size_t at = 1; at < word.size(); ++at) {
    const OptionRule& rule = ShortOption(word[at], rules);
    if (!rule.takes_value) {
      line.options.push_back({rule.long_name, ""});
    } else if (at + 1 < word.size()) {
      line.options.push_back({rule.long_name, word.substr(at + 1)});
      return;
    } else if (words.Left()) {
      line.options.push_back({rule.long_name, words.Take()});
      return;
    } else {
      throw UsageError{std::string("option requires an argument -- '") + word[at] + "'"};
    }
  }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const std::vector<OptionRule>& rules, bool options_first) {
  CommandLine line;
  Words words(arguments);
  bool options_ended = false;
  while (words.Left()) {
    const std::string& word = words.Take();
    // The size test comes first, so an empty word is an operand and word[0] and word[1] exist in
    // the tests after it.
    if (options_ended || word.size() < 2 || word[0] != '-') {
      line.operands.push_back(word);
      options_ended = options_ended || options_first;
    } else if (word == "--") {
      // This "--" is dropped; a second one meets the branch above and is an operand.
      options_ended = true;
    } else if (word[1] == '-') {
      ReadLongOption(word, words, rules, line);
    } else {
      ReadShortOptions(word, words, rules, line);
    }
  }
  return line;
}

// Compares with the stored long name, so an option typed by its letter or by a prefix is found
// under its full name.
bool CommandLine::Has(const std::string& name) const {
  for (const Option& option : options) {
    if (option.name == name) return true;
  }
  return false;
}

}  // namespace mendex
