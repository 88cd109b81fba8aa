#include "io/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"
#include "testing/ending.h"
#include "testing/scripted_system.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::EndingOf;
using testing::ScriptedSystem;
using testing::TempDir;

class ConsoleTest : public ::testing::Test {
 protected:
  explicit ConsoleTest(std::string input = "") : system_(dir_.folder(), std::move(input)) {}

  // What the console has shown so far: everything it buffered, written out.
  const std::string& Shown() {
    console_.Flush();
    return system_.output;
  }

  TempDir dir_;
  ScriptedSystem system_;
  Console console_{system_};
};

TEST_F(ConsoleTest, WidthRuleMovesAPieceThatWouldRunPastColumn80) {
  struct Case {
    std::size_t column_before;  // characters already on the line
    std::size_t piece_length;
    std::string expected_after_prefix;  // "\n" where the line is ended or wrapped
  };
  const Case cases[] = {
      {0, 80, std::string(80, 'x')},          // exactly fits
      {10, 70, std::string(70, 'x')},         // ends at column 80
      {10, 71, "\n" + std::string(71, 'x')},  // would pass column 80: new line first
      {0, 81, std::string(80, 'x') + "\nx"},  // longer than 80: wraps at column 80
      {50, 100, std::string(30, 'x') + "\n" + std::string(70, 'x')},  // from where it stands
      {80, 1, "\nx"},
  };
  for (const Case& c : cases) {
    Shown();
    system_.output.clear();
    console_.EndLine();
    console_.Print(std::string(c.column_before, '.'));
    const std::size_t prefix = Shown().size();
    console_.Print(std::string(c.piece_length, 'x'));
    EXPECT_EQ(Shown().substr(prefix), c.expected_after_prefix)
        << "column " << c.column_before << ", piece of " << c.piece_length;
  }
}

TEST_F(ConsoleTest, TextOfExactly80CharactersThenEndOfLineIsOneConsoleLine) {
  console_.Print(std::string(80, 'a'));
  console_.EndLine();
  console_.Print("b");
  EXPECT_EQ(Shown(), std::string(80, 'a') + "\nb");
}

TEST_F(ConsoleTest, PatchFileTextWrapsByItsBytes) {
  system_.output_is_terminal = true;
  Console terminal(system_);
  terminal.Print(std::string(79, '.'));
  terminal.Print("\x81\x81", Console::Source::kOutside);
  terminal.Flush();
  EXPECT_EQ(system_.output, std::string(79, '.') + "\nüü");
}

TEST_F(ConsoleTest, NumbersArePrintedAsOnePieceWithSignAndTrailingBlank) {
  console_.Print("Patch data error");
  console_.PrintNumber(2001);
  console_.PrintNumber(-5);
  console_.PrintNumber(0);
  EXPECT_EQ(Shown(), "Patch data error 2001 -5  0 ");
}

TEST_F(ConsoleTest, ClearScreenWritesNothingWhenOutputIsNoTerminal) {
  console_.ClearScreen();
  EXPECT_EQ(Shown(), "");
  system_.output_is_terminal = true;
  Console terminal(system_);
  terminal.ClearScreen();
  EXPECT_EQ(system_.output, "\x1b[H\x1b[2J");
}

TEST_F(ConsoleTest, PatchFileTextIsShownInCodePage437OnATerminalOnly) {
  const std::string text = "M\x81ller \xc9\xcd\xbb \x1b]0;x\x07 \x1b[7m\t\x7f";
  console_.Print(text, Console::Source::kOutside);
  EXPECT_EQ(Shown(), text);  // to a pipe or a file: the bytes as they are

  system_.output.clear();
  system_.output_is_terminal = true;
  Console terminal(system_);
  terminal.Print(text, Console::Source::kOutside);
  terminal.Print("\x1b[1m");                      // the program's own text stays as it is
  EXPECT_EQ(terminal.column(), text.size() + 4);  // one column for every byte, as ever
  terminal.Flush();
  EXPECT_EQ(system_.output, "Müller ╔═╗ ←]0;x\x07 ←[7m\t⌂\x1b[1m");
}

class ConsoleInputTest : public ConsoleTest {
 protected:
  ConsoleInputTest()
      : ConsoleTest("first\r\n" + std::string(300, 'z') + "\nlast without line end") {}
};

TEST_F(ConsoleInputTest, EchoesTypedLinesWhenNotBothTerminals) {
  EXPECT_EQ(console_.ReadLine("Name: "), "first");
  EXPECT_EQ(console_.column(), 0u);
  // At most 255 characters are kept; the echo wraps at column 80 like any output.
  EXPECT_EQ(console_.Ask("Go on"), std::string(255, 'z'));
  EXPECT_EQ(console_.ReadLine(""), "last without line end");
  const std::string z = std::string(80, 'z');
  EXPECT_EQ(Shown(), "Name: first\nGo on? " + std::string(73, 'z') + "\n" + z + "\n" + z + "\n" +
                         std::string(22, 'z') + "\nlast without line end\n");
}

TEST_F(ConsoleInputTest, LeavesTheEchoToATerminal) {
  system_.input_is_terminal = true;
  system_.output_is_terminal = true;
  EXPECT_EQ(console_.ReadLine("Name: "), "first");
  EXPECT_EQ(console_.column(), 0u);
  console_.Print("next");
  EXPECT_EQ(Shown(), "Name: next");
}

TEST_F(ConsoleInputTest, OnATerminalALineThatTheEndOfInputCutOffIsEndedByTheProgram) {
  system_.input_is_terminal = true;
  system_.output_is_terminal = true;
  console_.ReadLine("1: ");
  console_.ReadLine("2: ");
  EXPECT_EQ(console_.ReadLine("3: "), "last without line end");
  console_.Print("next");
  EXPECT_EQ(Shown(), "1: 2: 3: \nnext");  // the terminal echoed the lines and the two Enters
}

TEST_F(ConsoleTest, OutputWaitsUntilItIsFlushedOrInputIsAwaited) {
  console_.PrintLine("one");
  EXPECT_EQ(system_.output, "");
  EndingOf([&] { console_.ReadLine("prompt: "); });
  EXPECT_EQ(system_.output, "one\nprompt: ");  // written before the program waited
  EXPECT_EQ(Shown(), "one\nprompt: \n");
  // A long run does not gather all of its output: it goes out as it comes.
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    console_.PrintLine(std::string(79, 'x'));
    expected += std::string(79, 'x') + "\n";
  }
  EXPECT_GT(system_.output.size(), 10u);
  EXPECT_LT(system_.output.size(), 20u + expected.size());
  EXPECT_EQ(Shown(), "one\nprompt: \n" + expected);
}

TEST_F(ConsoleTest, EndOfInputEndsTheLineAndFailsWithReadingPastTheEnd) {
  EXPECT_EQ(EndingOf([&] { console_.ReadLine("provided by: "); }).failure, kReadPastEnd);
  EXPECT_EQ(Shown(), "provided by: \n");
  EXPECT_EQ(console_.column(), 0u);
}

TEST_F(ConsoleTest, PromptsAreNotMovedByTheWidthTestButWrap) {
  console_.Print(std::string(70, '.'));
  Shown();
  system_.output.clear();
  EndingOf([&] { console_.Ask("Do you wish to continue (Y/N)"); });  // no input: it fails
  EXPECT_EQ(Shown(), "Do you wis\nh to continue (Y/N)? \n");
}

}  // namespace
}  // namespace mendex
