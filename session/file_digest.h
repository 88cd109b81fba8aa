// The digest by which the record of a run names its patch file: 128 bits of every byte, made
// at the speed at which the bytes are read, so that a long patch file costs little more for it.
// It tells one patch file from another that differs in any byte, as a run needs to; it is no
// seal against one made on purpose to share it, which would gain its maker nothing here (a
// patch file already says what is written).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mendex {

class FileDigest {
 public:
  void Add(std::string_view bytes);
  // The digest of everything added, as 32 lowercase hexadecimal digits.
  std::string Hex() const;

 private:
  static constexpr std::size_t kStride = 32;  // four lanes of eight bytes, each its own chain
  void AddStride(const unsigned char* bytes);

  std::uint64_t lanes_[4] = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL,
                             0x082efa98ec4e6c89ULL};
  unsigned char pending_[kStride] = {};
  std::size_t pending_size_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace mendex
