// What would make a block's checksum match the one its S line declares, found from the block's
// lines as they were typed: a blank or a tab that is one too many (at the end of a line, or
// after a comma as in "255, 248"), or one digit typed wrong. For the person who typed the block
// in from a listing: the checksum says only that something differs; this says what may.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "io/integers.h"

namespace mendex {

// A line of the block as typed, and where it stands in the patch file.
struct TypedLine {
  Int32 number = 0;
  std::string text;
};

struct ChecksumHint {
  enum class Kind {
    kWithoutBlank,      // without the blank or tab at `column` of `line`, it matches
    kWithoutAllBlanks,  // without every blank and tab of the block (`count` of them)
    kOneDigit,          // with `meant` in place of the value `typed` on `line`
    kSomeDigit,         // one digit off by `delta`; `count` values of the block would fit
  };
  Kind kind = Kind::kWithoutBlank;
  Int32 line = 0;
  std::size_t column = 0;   // from 1: the blank's, or where the value typed starts
  bool at_the_end = false;  // the blank ends its line
  char blank = ' ';
  std::string typed;
  std::string meant;
  int delta = 0;
  int count = 0;
};

// The hints for a block of `lines` (its S line first, less nothing: the checksum field is found
// and left out here) whose checksum is `given` where the S line declares `declared`. At most
// kMostDigitHints values are named one by one. A digit hint that `ruled_out` takes (a value the
// file shows to be typed right) is no candidate, and is not counted.
inline constexpr int kMostDigitHints = 3;
std::vector<ChecksumHint> ChecksumHints(
    const std::vector<TypedLine>& lines, Int16 declared, Int16 given,
    const std::function<bool(const ChecksumHint&)>& ruled_out = {});

// Whether the checksum of the block of `lines` is `declared` once the `length` characters at
// `column` (from 1) of its line `index` (from 0) are `meant`.
bool ChecksumMatchesWith(const std::vector<TypedLine>& lines, Int16 declared, std::size_t index,
                         std::size_t column, std::size_t length, std::string_view meant);

}  // namespace mendex
