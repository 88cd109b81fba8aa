// The number syntax of the patch file: every numeric field of every line is read here.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "io/integers.h"

namespace mendex {

// "0" to "9": the digits of a decimal number, and what a continuation line starts with.
inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the number at the start of `text`, rounded half to even and fitted into `Int`
// (Int16 or Int32); failure 6 when it does not fit. Never fails on syntax: a text without a
// number reads as 0 and whatever follows the number is ignored.
//
// Syntax: leading blanks, tabs and line feeds; then either "&" with a radix letter (H, O, Q or
// B; any other character is an octal digit) and digits, read as an unsigned 16-bit number and
// then as a signed one; or a decimal number: a sign, digits with at most one ".", and an
// exponent (E or D, either case, with a sign and digits).
template <typename Int>
Int ReadNumber(std::string_view text);

// How many characters of `text` ReadNumber reads as the number at its start, its leading blanks
// with it: what follows is ignored. A text that starts with no number gives its blanks alone;
// a "&" with no digit after it takes one character, and its radix letter one more.
std::size_t NumberLength(std::string_view text);

// A number written plainly, as nearly every number of a patch file is: digits alone, up to
// `separator` or the end of the text.
struct PlainNumber {
  long long value;     // not yet fitted into a field
  std::size_t length;  // where it ends: the separator's place, or the text's length
};

// The plain number that `text` starts with, read in one pass; nothing for any other form (a
// blank, a sign, a point, an exponent, a radix, more than nine digits, anything before the
// separator), which is left to ReadNumber. Where it reads one, ReadNumber reads the same value,
// and fails the same way when fitting it, for the text before the separator.
inline std::optional<PlainNumber> ReadPlainNumber(std::string_view text, char separator) {
  constexpr std::size_t kMostDigits = 9;  // one digit more is looked at, to tell there are more
  const std::size_t limit = text.size() < kMostDigits + 1 ? text.size() : kMostDigits + 1;
  std::size_t next = 0;
  unsigned long long value = 0;
  for (; next < limit; ++next) {
    const unsigned digit = static_cast<unsigned char>(text[next]) - unsigned{'0'};
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  if (next == 0 || next > kMostDigits || (next < text.size() && text[next] != separator)) {
    return std::nullopt;
  }
  return PlainNumber{static_cast<long long>(value), next};
}

}  // namespace mendex
