/*
 * Checks the parser through one helper, Read, which flattens a result or an error into a list of
 * words, so that each case is a pair of lists. A table covers options and operands in any order,
 * and a second test covers the mode in which the first operand ends the options.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mendex {
namespace {

using Words = std::vector<std::string>;

// The last two names share "ver" and part at the next letter, so "--ver" is ambiguous while
// "--vers" is not. They also have no short letter.
const std::vector<OptionRule> kRules = {
    {'c', "check", false}, {'o', "output", true}, {0, "versions", true}, {0, "verbose", false}};

// The options and operands, as "name=value" and "operand" words, or the error's message.
Words Read(const Words& arguments, bool options_first = false) {
  // Options are listed before operands, so their order relative to each other is lost: "a --check
  // b" reads as "check=", "a", "b".
  try {
    const CommandLine line = ParseCommandLine(arguments, kRules, options_first);
    Words read;
    for (const CommandLine::Option& option : line.options) {
      read.push_back(option.name + "=" + option.value);
    }
    for (const std::string& operand : line.operands) read.push_back(operand);
    return read;
  } catch (const UsageError& error) {
    return {"error: " + error.message};
  }
}

TEST(ParseCommandLineTest, ReadsOptionsAsGnuToolsDo) {
  const struct {
    Words arguments;
    Words read;
  } cases[] = {
      {{"--versions=3.00A", "a", "b"}, {"versions=3.00A", "a", "b"}},
      {{"--versions", "3.00A"}, {"versions=3.00A"}},
      {{"--versions="}, {"versions="}},  // an empty value is a value
      {{"-o", "FIX.PAT"}, {"output=FIX.PAT"}},
      {{"-oFIX.PAT"}, {"output=FIX.PAT"}},
      {{"-co", "x"}, {"check=", "output=x"}},
      {{"--vers=1"}, {"versions=1"}},  // a prefix that names one option alone
      {{"--che"}, {"check="}},
      {{"a", "--check", "b"}, {"check=", "a", "b"}},  // options anywhere
      {{"--", "--check", "-o"}, {"--check", "-o"}},
      {{"-", "x"}, {"-", "x"}},
      {{"--ver"}, {"error: option '--ver' is ambiguous; possibilities: '--versions' '--verbose'"}},
      {{"--versions"}, {"error: option '--versions' requires an argument"}},
      {{"-o"}, {"error: option requires an argument -- 'o'"}},
      {{"--check=yes"}, {"error: option '--check' doesn't allow an argument"}},
      {{"--nope"}, {"error: unrecognized option '--nope'"}},
      {{"-q"}, {"error: invalid option -- 'q'"}},
  };
  // The first argument labels a failure, so a case needs at least one.
  for (const auto& c : cases) EXPECT_EQ(Read(c.arguments), c.read) << c.arguments[0];
}

TEST(ParseCommandLineTest, WithOptionsFirstTheFirstOperandEndsThem) {
  EXPECT_EQ(Read({"--check", "my", "--check", "fix.pat"}, true),
            (Words{"check=", "my", "--check", "fix.pat"}));
  // Here "--" comes after the first operand, so it is kept as an operand and no longer ends
  // anything.
  EXPECT_EQ(Read({"a", "--", "b"}, true), (Words{"a", "--", "b"}));
}

}  // namespace
}  // namespace mendex
