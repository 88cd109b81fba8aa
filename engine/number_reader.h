// The number syntax of the patch file: every numeric field of every line is read here.
#pragma once

#include <string_view>

#include "platform/integers.h"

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

}  // namespace mendex
