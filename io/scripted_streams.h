// The standard streams (and the signals) of a program driven by a program rather than a person:
// what is typed comes from a script, what is printed is collected, and the signals held are
// only counted, for there is nothing for them to interrupt.
#pragma once

#include <string>
#include <utility>

#include "platform/system.h"

namespace mendex {

// What is typed: lines ended by "\n" (a last line may lack it), handed out one at a time.
class TypedLines {
 public:
  explicit TypedLines(std::string input) : input_(std::move(input)) {}
  Streams::InputLine Next(std::string* line);

 private:
  std::string input_;
  std::size_t used_ = 0;
};

class ScriptedStreams : public Streams, public Signals {
 public:
  // `input` is what is typed.
  explicit ScriptedStreams(std::string input = "") : typed_(std::move(input)) {}

  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
  bool input_is_terminal = false;
  bool output_is_terminal = false;
  bool error_is_terminal = false;
  bool terminal_shows_utf8 = true;

  void WriteOutput(std::string_view bytes) override { output += bytes; }
  InputLine ReadInputLine(std::string* line) override { return typed_.Next(line); }
  bool InputIsTerminal() override { return input_is_terminal; }
  bool OutputIsTerminal() override { return output_is_terminal; }
  bool ErrorIsTerminal() override { return error_is_terminal; }
  bool TerminalShowsUtf8() override { return terminal_shows_utf8; }
  void WriteError(std::string_view message) noexcept override { errors += message; }
  // The clear of a terminal, as POSIX writes it: the output reads as a terminal got it.
  void ClearScreen() override { output += "\x1b[H\x1b[2J"; }

  void HoldSignals() override { ++signal_holds; }
  void ReleaseSignals() noexcept override { --signal_holds; }
  int signal_holds = 0;  // holds not yet released

 private:
  TypedLines typed_;
};

}  // namespace mendex
