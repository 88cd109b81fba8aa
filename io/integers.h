// The integer widths of the patch session: counts, codes and byte values are signed 16-bit;
// offsets, lengths and the checksum sum are signed 32-bit. A result that does not fit its field is
// failure 6, never a silent wrap.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/failure.h"

namespace mendex {

using Int16 = std::int16_t;
using Int32 = std::int32_t;

// Returns `value` as an `Int` (Int16 or Int32), or fails with kOverflow when it does not fit.
template <typename Int>
Int FitInto(long long value) {
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    Fail(kOverflow);
  }
  return static_cast<Int>(value);
}

inline Int16 FitInt16(long long value) { return FitInto<Int16>(value); }
inline Int32 FitInt32(long long value) { return FitInto<Int32>(value); }

}  // namespace mendex
