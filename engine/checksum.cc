#include "engine/checksum.h"

#include <cstdint>
#include <cstring>

#include "platform/code_page.h"

namespace mendex {

namespace {

// Eight characters at a time: a block's lines are digits and punctuation nearly always, whose
// plain sum is their upper-cased one; only a byte from 'a' up can change it.
constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFULL;

// The sum of the eight bytes of `word`.
std::uint64_t SumOfBytes(std::uint64_t word) {
  const std::uint64_t pairs = (word & kLowBytes) + ((word >> 8) & kLowBytes);  // 4 lanes of 16 bits
  return (pairs * 0x0001000100010001ULL) >> 48;  // the lanes added up in the top one
}

// Whether a byte of `word` is 'a' (0x61) or above: below 0x80, adding 0x1F sets its top bit.
bool HoldsByteFromA(std::uint64_t word) {
  return (((word + 0x1F1F1F1F1F1F1F1FULL) | word) & 0x8080808080808080ULL) != 0;
}

// `word`, read from memory, with its first `count` bytes (1 to 7) made zero.
std::uint64_t WithoutFirstBytes(std::uint64_t word, std::size_t count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return word << (8 * count);
#else
  return word >> (8 * count);
#endif
}

// The sum of the codes of `text`, each upper-cased.
long long UpperCasedSum(std::string_view text) {
  long long sum = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (HoldsByteFromA(word)) break;
    sum += static_cast<long long>(SumOfBytes(word));
  }
  // The last few, from the last eight read again, less those already counted.
  const std::size_t left = text.size() - at;
  if (left > 0 && left < 8 && text.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + text.size() - 8, 8);
    word = WithoutFirstBytes(word, 8 - left);
    if (!HoldsByteFromA(word)) return sum + static_cast<long long>(SumOfBytes(word));
  }
  for (; at < text.size(); ++at) sum += static_cast<unsigned char>(UpperCasedChar(text[at]));
  return sum;
}

}  // namespace

void AddToChecksum(Block& block, std::string_view text) {
  block.ChecksumSum = FitInt32(block.ChecksumSum - 2 * UpperCasedSum(text));
}

Int16 BlockChecksum(const Block& block) {
  return static_cast<Int16>(block.ChecksumSum % 32768);  // C++ truncates towards zero
}

}  // namespace mendex
