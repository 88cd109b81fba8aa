// What a block that a run began to write and did not finish can leave in a file.
#pragma once

#include <string_view>

#include "io/integers.h"

namespace mendex {

// Whether the bytes `held` that a file holds from `offset` on are this block cut short: what
// writing its new bytes, in the order a run writes them (from the lowest offset up), can leave
// when a kill or a loss of power cuts the writes. The writes reach the disk in pieces of 512
// bytes of the file, in any order; so within each such piece, the bytes that hold their new
// value must be the first of the piece's bytes where the old and the new value differ, and
// every other compared byte must hold its old value; at least one must hold its new value.
// Bytes whose old value is AnyByte tell nothing; one whose new value is AnyByte, or equals
// its old one, must hold the old one. `old_bytes` has `old_count` values, `new_bytes`
// `new_count` (the M and D lists).
bool HoldsBlockCutShort(const Int16* old_bytes, int old_count, const Int16* new_bytes,
                        int new_count, std::string_view held, Int32 offset);

}  // namespace mendex
