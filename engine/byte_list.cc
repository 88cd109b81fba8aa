#include "engine/byte_list.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/code_page.h"
#include "platform/failure.h"

namespace mendex {
namespace {

// Stands for a value too large for any field; FitInto turns it into failure 6.
constexpr long long kTooLarge = std::numeric_limits<long long>::max();

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a digit of radix up to 36 ("0" to "9", then "A" to "Z"), or -1.
int DigitValue(char c) {
  if (IsDecimalDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// A radix number; `text` starts after its "&".
long long ReadRadixNumber(std::string_view text) {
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
  for (; next < text.size(); ++next) {
    const int digit = DigitValue(UpperCasedChar(text[next]));
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) break;
    any_digit = true;
    value = value * radix + static_cast<unsigned>(digit);
    if (value > 65535) return 0;
  }
  if (!any_digit) return 0;
  return value >= 32768 ? static_cast<long long>(value) - 65536 : value;
}

// A decimal number, rounded half to even, computed exactly on its digits.
long long ReadDecimalNumber(std::string_view text) {
  std::size_t next = 0;
  const bool negative = next < text.size() && text[next] == '-';
  if (next < text.size() && (text[next] == '+' || text[next] == '-')) ++next;

  std::string digits;   // every digit of the number, without its "."
  long long point = 0;  // how many of them stand before the "."
  bool seen_point = false;
  for (; next < text.size(); ++next) {
    const char c = text[next];
    if (IsDecimalDigit(c)) {
      digits += c;
      if (!seen_point) ++point;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return 0;

  if (next < text.size() && std::string_view("EeDd").find(text[next]) != std::string_view::npos) {
    ++next;
    const bool negative_exponent = next < text.size() && text[next] == '-';
    if (next < text.size() && (text[next] == '+' || text[next] == '-')) ++next;
    long long exponent = 0;
    for (; next < text.size() && IsDecimalDigit(text[next]); ++next) {
      if (exponent < 1000000) exponent = exponent * 10 + (text[next] - '0');
    }
    point += negative_exponent ? -exponent : exponent;
  }

  // Leading zeros carry no value.
  const std::size_t first_significant = digits.find_first_not_of('0');
  if (first_significant == std::string::npos) return 0;
  digits.erase(0, first_significant);
  point -= static_cast<long long>(first_significant);
  if (point > 18) return negative ? -kTooLarge : kTooLarge;

  // Split at the point into the whole part and the fraction.
  long long whole = 0;
  for (long long i = 0; i < point; ++i) {
    const auto index = static_cast<std::size_t>(i);
    whole = whole * 10 + (index < digits.size() ? digits[index] - '0' : 0);
  }
  const std::string fraction = point >= 0
                                   ? digits.substr(std::min<std::size_t>(point, digits.size()))
                                   : std::string(static_cast<std::size_t>(-point), '0') + digits;

  // Round half to even.
  if (!fraction.empty()) {
    const char first = fraction[0];
    const bool beyond_half = fraction.find_first_not_of('0', 1) != std::string::npos;
    if (first > '5' || (first == '5' && (beyond_half || whole % 2 != 0))) ++whole;
  }
  return negative ? -whole : whole;
}

void Store(BoundedList<Int16>& list, Int16 count, Int16& parsed, Int16 value) {
  parsed = FitInt16(parsed + 1);
  if (parsed <= count) list.At(parsed) = value;  // values beyond the count are only counted
}

void Deliver(PatchSession& session, Int16 value) {
  if (session.DataKind == "M") {
    Store(session.MatchBytes, session.MatchCount, session.MatchBytesParsed, value);
  } else if (session.DataKind == "D") {
    Store(session.DataBytes, session.DataCount, session.DataBytesParsed, value);
  } else if (session.DataKind == "F") {
    if (value < 0 || value > 255) Fail(kInvalidArgument);
    session.SearchText += static_cast<char>(value);
  }
}

}  // namespace

template <typename Int>
Int ReadNumber(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  if (text[0] == '&') return FitInto<Int>(ReadRadixNumber(text.substr(1)));
  return FitInto<Int>(ReadDecimalNumber(text));
}

template Int16 ReadNumber<Int16>(std::string_view text);
template Int32 ReadNumber<Int32>(std::string_view text);

void ParseByteList(PatchSession& session, std::string_view list) {
  std::string_view rest = list;
  for (;;) {
    const std::size_t comma = rest.find(',');
    Deliver(session, ReadNumber<Int16>(rest.substr(0, comma)));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (rest.find_first_of("0123456789") == std::string_view::npos) return;
  }
}

}  // namespace mendex
