// A session field whose value is a one-letter text or the empty one ("S", "M", ... or ""): set,
// compared and cleared as that text, and held as the one character it is, so that setting it
// for every block costs no string assignment.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

namespace mendex {

class LetterText {
 public:
  LetterText() = default;

  // Only a literal of one letter, or "", can be assigned: longer text does not compile.
  template <std::size_t N>
  LetterText& operator=(const char (&text)[N]) {
    static_assert(N <= 2, "a LetterText holds one letter at most");
    letter_ = N == 2 ? text[0] : '\0';
    return *this;
  }

  void clear() { letter_ = '\0'; }
  bool empty() const { return letter_ == '\0'; }
  // The letter, or '\0' for the empty text.
  char letter() const { return letter_; }
  std::string_view view() const { return {&letter_, empty() ? 0u : 1u}; }

  friend bool operator==(const LetterText& a, std::string_view b) { return a.view() == b; }
  friend bool operator!=(const LetterText& a, std::string_view b) { return a.view() != b; }
  friend std::ostream& operator<<(std::ostream& out, const LetterText& text) {
    return out << '"' << text.view() << '"';
  }

 private:
  char letter_ = '\0';
};

}  // namespace mendex
