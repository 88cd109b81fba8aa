#include "session/file_digest.h"

#include <cstring>

namespace mendex {
namespace {

constexpr std::uint64_t kMultipliers[2] = {0x87c37b91114253d5ULL, 0x4cf5ad432745937fULL};

constexpr std::uint64_t RotateLeft(std::uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

// Spreads every bit of `x` over all of them.
constexpr std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

// The eight bytes at `bytes` as a number, the first the lowest, whatever the machine's order.
std::uint64_t Word(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

}  // namespace

void FileDigest::AddStride(const unsigned char* bytes) {
  // The lanes do not meet until the end: the processor works on all four at once.
  for (int lane = 0; lane < 4; ++lane) {
    const std::uint64_t word = Word(bytes + 8 * lane) * kMultipliers[0];
    lanes_[lane] = RotateLeft(lanes_[lane] ^ word, 31) * kMultipliers[1];
  }
}

void FileDigest::Add(std::string_view bytes) {
  length_ += bytes.size();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  while (size > 0 && (pending_size_ > 0 || size < kStride)) {
    pending_[pending_size_++] = *data++;
    --size;
    if (pending_size_ == kStride) {
      AddStride(pending_);
      pending_size_ = 0;
    }
  }
  for (; size >= kStride; data += kStride, size -= kStride) AddStride(data);
  std::memcpy(pending_, data, size);
  pending_size_ += size;
}

std::string FileDigest::Hex() const {
  unsigned char last[kStride] = {};
  std::memcpy(last, pending_, pending_size_);
  std::uint64_t lanes[4];
  for (int lane = 0; lane < 4; ++lane) lanes[lane] = lanes_[lane] ^ Word(last + 8 * lane);
  std::uint64_t a = Mix(lanes[0] ^ RotateLeft(lanes[2], 17) ^ length_);
  std::uint64_t b = Mix(lanes[1] ^ RotateLeft(lanes[3], 23) ^ (length_ * kMultipliers[0]));
  a = Mix(a + b);
  b = Mix(b + a);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint64_t half : {a, b}) {
    for (int shift = 60; shift >= 0; shift -= 4) hex += kDigits[(half >> shift) & 15];
  }
  return hex;
}

}  // namespace mendex
