// The search for a signature in a file's bytes: as fast as the machine allows on ordinary
// bytes, and linear in their number on any, a pattern made to be slow included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mendex {

class ByteSearch {
 public:
  // Searches for `text`, which must not be empty.
  explicit ByteSearch(std::string_view text);

  // Whether `bytes` hold the text anywhere.
  bool FoundIn(std::string_view bytes) const;

 private:
  // The search by its longest borders (Knuth, Morris and Pratt) from `start` on: linear
  // whatever the bytes, for where the quick test lets too much through.
  bool FoundStepByStep(std::string_view bytes, std::size_t start) const;

  std::string text_;
  // The two places of the text that are tested first at every position: those of its rarest
  // byte values, which the file then holds at few positions.
  std::size_t first_test_;
  std::size_t second_test_;
  std::vector<std::size_t> border_;  // border_[i]: the longest proper border of text[0, i]
};

}  // namespace mendex
