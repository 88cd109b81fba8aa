#include "engine/cut_block.h"

#include <algorithm>
#include <cstdint>

namespace mendex {
namespace {

// The value that stands for any byte: neither compared nor written.
constexpr Int16 kAny = 256;
// The pieces in which writes reach the disk whole, in any order among themselves.
constexpr Int32 kPiece = 512;

}  // namespace

bool HoldsBlockCutShort(const Int16* old_bytes, int old_count, const Int16* new_bytes,
                        int new_count, std::string_view held, Int32 offset) {
  bool some_new = false;
  bool old_seen_in_piece = false;  // a byte of this piece still holds its old, different value
  std::int64_t piece = -1;
  for (int i = 0; i < std::max(old_count, new_count); ++i) {
    const Int16 old_byte = i < old_count ? old_bytes[i] : kAny;
    if (old_byte == kAny) continue;
    if (static_cast<std::size_t>(i) >= held.size()) return false;  // the file ends too soon
    const Int16 byte = static_cast<unsigned char>(held[static_cast<std::size_t>(i)]);
    const Int16 new_byte = i < new_count ? new_bytes[i] : kAny;
    if (new_byte == kAny || new_byte == old_byte) {
      if (byte != old_byte) return false;
      continue;
    }
    const std::int64_t this_piece = (static_cast<std::int64_t>(offset) + i) / kPiece;
    if (this_piece != piece) {
      piece = this_piece;
      old_seen_in_piece = false;
    }
    if (byte == new_byte && !old_seen_in_piece) {
      some_new = true;
    } else if (byte == old_byte) {
      old_seen_in_piece = true;
    } else {
      return false;  // another byte, or a new one after an old one of its piece
    }
  }
  return some_new;
}

}  // namespace mendex
