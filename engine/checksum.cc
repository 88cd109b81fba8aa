#include "engine/checksum.h"

#include <algorithm>

#include "platform/code_page.h"

namespace mendex {

void AddToChecksum(PatchSession& session, std::string_view text) {
  // A block's lines are digits and punctuation nearly always: their plain sum, a loop the
  // compiler vectorises, is then the upper-cased one, which only a byte from 'a' up can change.
  long long sum = 0;
  unsigned char highest = 0;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    sum += code;
    highest = std::max(highest, code);
  }
  if (highest >= 'a') {
    sum = 0;
    for (const char c : text) sum += static_cast<unsigned char>(UpperCasedChar(c));
  }
  session.ChecksumSum = FitInt32(session.ChecksumSum - 2 * sum);
}

Int16 BlockChecksum(const PatchSession& session) {
  return static_cast<Int16>(session.ChecksumSum % 32768);  // C++ truncates towards zero
}

}  // namespace mendex
