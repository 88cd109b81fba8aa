#include "engine/checksum.h"

namespace mendex {

void AddToChecksum(PatchSession& session, std::string_view text) {
  long long sum = session.ChecksumSum;
  for (const char c : text) sum -= 2 * static_cast<unsigned char>(c);
  session.ChecksumSum = FitInt32(sum);
}

Int16 BlockChecksum(const PatchSession& session) {
  return static_cast<Int16>(session.ChecksumSum % 32768);  // C++ truncates towards zero
}

}  // namespace mendex
