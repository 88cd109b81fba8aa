#include "engine/number_reader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "platform/code_page.h"
#include "platform/failure.h"

namespace mendex {
namespace {

// Stands for a value too large for any field; FitInto turns it into failure 6.
constexpr long long kTooLarge = std::numeric_limits<long long>::max();

// Exponents are only counted this far: beyond it every number is 0 or too large anyway.
constexpr long long kExponentLimit = 1000000;

// A decimal number as written, computed on exactly: its significant digits and where its
// point stands among them.
struct DecimalNumber {
  bool negative = false;
  std::string digits;      // without leading zeros and without the "."
  long long point = 0;     // how many digits stand before the point; may be negative or beyond them
  std::size_t length = 0;  // the characters of the text it takes: none where it holds no digit
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// The value of a digit of radix up to 36 ("0" to "9", then "A" to "Z"), or -1.
int DigitValue(char c) {
  if (IsDecimalDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// A radix number; `text` starts after its "&". Where given, `length` learns how many of its
// characters the number takes.
long long ReadRadixNumber(std::string_view text, std::size_t* length = nullptr) {
  unsigned radix = 8;
  std::size_t next = 0;
  if (!text.empty()) {
    switch (UpperCasedChar(text[0])) {
      case 'H':
        radix = 16, next = 1;
        break;
      case 'O':
      case 'Q':
        radix = 8, next = 1;
        break;
      case 'B':
        radix = 2, next = 1;
        break;
      default:
        break;  // an octal number whose first digit this is
    }
  }
  unsigned value = 0;
  bool any_digit = false;
  bool too_large = false;  // read on to the end of the digits, which the number takes all the same
  for (; next < text.size(); ++next) {
    const int digit = DigitValue(UpperCasedChar(text[next]));
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) break;
    any_digit = true;
    value = value * radix + static_cast<unsigned>(digit);
    if (value > 65535) {
      too_large = true;
      if (length == nullptr) return 0;
      value = 0;
    }
  }
  if (length != nullptr) *length = next;
  if (!any_digit || too_large) return 0;
  return value >= 32768 ? static_cast<long long>(value) - 65536 : value;
}

// The value of a number that is a sign and at most 18 digits, with no point or exponent after
// them: nearly every number of a patch file, read at once. Anything else is left to the exact
// reading below.
std::optional<long long> ReadPlainInteger(std::string_view text) {
  std::size_t next = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++next;
  const std::size_t first_digit = next;
  long long value = 0;
  for (; next < text.size() && IsDecimalDigit(text[next]); ++next) {
    if (next - first_digit == 18) return std::nullopt;
    value = value * 10 + (text[next] - '0');
  }
  if (next == first_digit) return std::nullopt;
  if (next < text.size() && (text[next] == '.' || IsExponentLetter(text[next]))) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Reads the sign, the digits with their ".", and the exponent at the start of `text`.
DecimalNumber ReadDecimalDigits(std::string_view text) {
  DecimalNumber number;
  std::size_t next = 0;
  number.negative = next < text.size() && text[next] == '-';
  if (next < text.size() && (text[next] == '+' || text[next] == '-')) ++next;

  bool seen_point = false;
  for (; next < text.size(); ++next) {
    const char c = text[next];
    if (IsDecimalDigit(c)) {
      number.digits += c;
      if (!seen_point) ++number.point;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (number.digits.empty()) return number;

  number.length = next;
  if (next < text.size() && IsExponentLetter(text[next])) {
    ++next;
    const bool negative_exponent = next < text.size() && text[next] == '-';
    if (next < text.size() && (text[next] == '+' || text[next] == '-')) ++next;
    long long exponent = 0;
    for (; next < text.size() && IsDecimalDigit(text[next]); ++next) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (text[next] - '0');
    }
    number.point += negative_exponent ? -exponent : exponent;
    number.length = next;
  }

  // Leading zeros carry no value.
  const std::size_t first_significant = number.digits.find_first_not_of('0');
  const std::size_t zeros = std::min(first_significant, number.digits.size());
  number.digits.erase(0, zeros);
  number.point -= static_cast<long long>(zeros);
  return number;
}

// The integer nearest to `number`, an exact half going to the even neighbour.
long long RoundHalfToEven(const DecimalNumber& number) {
  const std::string& digits = number.digits;
  if (digits.empty()) return 0;
  if (number.point > 18) return number.negative ? -kTooLarge : kTooLarge;
  if (number.point < 0) return 0;  // below 0.1: however tiny the exponent, the answer is 0

  long long whole = 0;
  for (long long i = 0; i < number.point; ++i) {
    const auto index = static_cast<std::size_t>(i);
    whole = whole * 10 + (index < digits.size() ? digits[index] - '0' : 0);
  }
  const std::size_t fraction = std::min(static_cast<std::size_t>(number.point), digits.size());
  if (fraction < digits.size()) {
    const char first = digits[fraction];
    const bool beyond_half = digits.find_first_not_of('0', fraction + 1) != std::string::npos;
    if (first > '5' || (first == '5' && (beyond_half || whole % 2 != 0))) ++whole;
  }
  return number.negative ? -whole : whole;
}

}  // namespace

template <typename Int>
Int ReadNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text[0])) text.remove_prefix(1);
  if (text.empty()) return 0;
  if (text[0] == '&') return FitInto<Int>(ReadRadixNumber(text.substr(1)));
  if (const std::optional<long long> plain = ReadPlainInteger(text)) return FitInto<Int>(*plain);
  return FitInto<Int>(RoundHalfToEven(ReadDecimalDigits(text)));
}

template Int16 ReadNumber<Int16>(std::string_view text);
template Int32 ReadNumber<Int32>(std::string_view text);

std::size_t NumberLength(std::string_view text) {
  std::size_t blanks = 0;
  while (blanks < text.size() && IsBlank(text[blanks])) ++blanks;
  text.remove_prefix(blanks);
  if (text.empty()) return blanks;
  if (text[0] == '&') {
    std::size_t length = 0;
    ReadRadixNumber(text.substr(1), &length);
    return blanks + 1 + length;
  }
  return blanks + ReadDecimalDigits(text).length;
}

}  // namespace mendex
