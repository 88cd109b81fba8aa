#include "platform/console.h"

#include <string>

#include "platform/failure.h"

namespace mendex {

void Console::ClearScreen() {
  if (system_.OutputIsTerminal()) system_.WriteOutput("\x1b[H\x1b[2J");
  column_ = 0;
}

void Console::Print(std::string_view piece) {
  if (column_ + piece.size() > kWidth && piece.size() <= kWidth) EndLine();
  Emit(piece);
}

void Console::PrintNumber(int value) {
  const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  Print((value < 0 ? "-" : " ") + digits + " ");
}

void Console::EndLine() {
  system_.WriteOutput("\n");
  column_ = 0;
}

void Console::PrintLine(std::string_view piece) {
  Print(piece);
  EndLine();
}

std::string Console::ReadLine(std::string_view prompt) {
  Emit(prompt);
  std::string line;
  if (!system_.ReadInputLine(&line)) {
    EndLine();  // as Enter would have done
    Fail(kReadPastEnd);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxTypedLine) line.resize(kMaxTypedLine);
  if (system_.InputIsTerminal() && system_.OutputIsTerminal()) {
    column_ = 0;  // the terminal echoed the line and Enter moved the cursor on
  } else {
    Emit(line);  // show the session as the console would have shown it
    EndLine();
  }
  return line;
}

std::string Console::Ask(std::string_view question) {
  return ReadLine(std::string(question) + "? ");
}

void Console::Emit(std::string_view characters) {
  std::string out;
  out.reserve(characters.size() + characters.size() / kWidth + 1);
  for (const char c : characters) {
    if (column_ == kWidth) {
      out += '\n';
      column_ = 0;
    }
    out += c;
    ++column_;
  }
  if (!out.empty()) system_.WriteOutput(out);
}

}  // namespace mendex
