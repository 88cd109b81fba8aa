#include "script/yes_no_question.h"

#include <string>

#include "platform/code_page.h"

namespace mendex {
namespace {

// The first field of a typed line: after leading blanks and tabs, either the text between a
// double quote and the next one (or the end), or the text up to the first comma.
std::string_view FirstField(std::string_view typed) {
  const std::size_t start = typed.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  typed.remove_prefix(start);
  if (typed[0] == '"') {
    typed.remove_prefix(1);
    return typed.substr(0, typed.find('"'));
  }
  return typed.substr(0, typed.find(','));
}

}  // namespace

char AskYesNo(Console& console, std::string_view prompt) {
  for (;;) {
    const std::string typed = console.Ask(prompt);
    const std::string_view field = FirstField(typed);
    if (field.empty()) continue;
    const char answer = UpperCasedChar(field[0]);
    if (answer == 'Y' || answer == 'N') return answer;
  }
}

}  // namespace mendex
