// The 80-column text console: output under the width rule, typed lines with their echo, and
// the clear screen. It keeps the column of the current line so that every piece of text lands
// where the console would show it.
//
// Output is buffered: it reaches standard output when Flush is called, before the program
// waits for a typed line, before the screen is cleared, and whenever a good amount has
// gathered. Whoever ends the run flushes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace mendex {

// The name by which a failure of standard output names it.
inline constexpr const char kStandardOutput[] = "standard output";

class Console {
 public:
  static constexpr std::size_t kWidth = 80;
  static constexpr std::size_t kMaxTypedLine = 255;

  // Where a piece of text comes from. Text from outside the program (the patch file's text and
  // name, the names of files) is shown on a terminal safely: on a UTF-8 one as the console of
  // code page 437 showed it, on any other in plain ASCII, so that none of its bytes can drive
  // the terminal. The program's own text, and all output that is not to a terminal, is written
  // exactly as it is. A name from outside (a file's, the patch file's) shows every control
  // byte it holds as its picture: a tab or a bell in a name is a character of it, not an act.
  enum class Source { kProgram, kOutside, kName };

  explicit Console(Streams& streams) : streams_(streams) {}

  // Clears the screen (only a terminal has one) and puts the cursor at the top left.
  void ClearScreen();

  // Prints a piece of text under the width rule: a piece that would run past column 80 and
  // is no longer than 80 starts on a new line; every piece wraps at column 80. The column counts
  // one for every byte.
  void Print(std::string_view piece, Source source = Source::kProgram);

  // Prints a number as one piece: its sign (a blank when not negative), digits and a blank.
  void PrintNumber(int value);

  void EndLine();

  // Print, then EndLine.
  void PrintLine(std::string_view piece, Source source = Source::kProgram);

  // Prints `prompt` where the cursor is, without the width test, and returns the line typed
  // in answer: at most 255 characters, without a "\r" before its end. The output then goes on
  // at the start of the next line. At the end of the input the line is ended and the read
  // fails with kReadPastEnd; a read that fails otherwise also ends the line first. When the
  // user types at a terminal but the output goes elsewhere (a log), the prompt is also written
  // to standard error, so that the user sees what is asked.
  std::string ReadLine(std::string_view prompt);

  // Like ReadLine, with "? " after the prompt; once AnswerQuestionsYes has been called, the
  // answer is "Y", shown as if typed, and nothing is read.
  std::string Ask(std::string_view question);
  void AnswerQuestionsYes() { answer_yes_ = true; }

  // Writes out what is buffered. A failure names kStandardOutput; from then on nothing more is
  // written to standard output, and no flush fails again.
  void Flush();
  bool OutputFailed() const { return output_failed_; }

  // Writes `line` and a line end to standard error, once what is buffered for standard output
  // is out, so that the two streams keep their order on one screen. Never fails.
  void WriteErrorLine(std::string_view line) noexcept;
  // `text` from outside the program, as standard error may show it: a line of a message,
  // which holds names, and no control byte meant to act.
  std::string ForError(std::string_view text);

  std::size_t column() const { return column_; }

 private:
  // Writes the characters, wrapping at column 80.
  void Emit(std::string_view characters, Source source = Source::kProgram);
  void Buffer(std::string_view bytes);
  // How outside text goes to standard output: asked of the system once, so that printing costs
  // no system call of its own.
  const std::optional<TerminalCharset>& OutputCharset();

  Streams& streams_;
  std::size_t column_ = 0;
  std::string buffered_;
  std::optional<std::optional<TerminalCharset>> output_charset_;  // until asked, nothing
  bool answer_yes_ = false;
  bool output_failed_ = false;
  std::optional<PlatformFailure> unreported_;  // met where it could not be thrown
};

}  // namespace mendex
