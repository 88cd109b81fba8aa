// Builds patch files for tests, with the checksum of every block worked out.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/checksum.h"
#include "platform/code_page.h"
#include "session/patch_session.h"

namespace mendex::testing {

// The checksum an S line declares for a block of these lines (the S line up to its last ":"),
// worked out by the program's own checksum. Only the S, M, D and continuation lines count;
// empty and ignored lines add nothing.
inline int BlockChecksumOf(const std::vector<std::string>& lines) {
  Block sum;
  for (const std::string& line : lines) {
    const std::string upper = UpperCased(line);
    if (upper.empty() || std::string("SMD0123456789").find(upper[0]) == std::string::npos) {
      continue;
    }
    AddToChecksum(sum, upper);
  }
  return BlockChecksum(sum);
}

class Patch {
 public:
  Patch() = default;
  Patch(std::initializer_list<std::string> lines) : lines_(lines) {}

  Patch& Line(const std::string& line) {
    lines_.push_back(line);
    return *this;
  }

  // An S line made of `head` (up to its last ":") and the block's checksum, then `lines`.
  Patch& Block(const std::string& head, std::initializer_list<std::string> lines) {
    return Block(head, std::vector<std::string>(lines));
  }
  Patch& Block(const std::string& head, const std::vector<std::string>& lines) {
    std::vector<std::string> block{head};
    block.insert(block.end(), lines.begin(), lines.end());
    lines_.push_back(head + std::to_string(BlockChecksumOf(block)));
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    return *this;
  }

  // The lines, each ended by a carriage return and a line feed.
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\r\n";
    return text;
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace mendex::testing
