// The checksum that every patch block declares on its S line: a plain sum over the characters
// of the block's lines, there to catch typing errors.
#pragma once

#include <string_view>

#include "session/patch_session.h"

namespace mendex {

// Lowers the block's ChecksumSum by twice the code of every character of `text`, upper-cased. A
// sum beyond 32 bits is failure 6, which ends the run.
void AddToChecksum(Block& block, std::string_view text);

// ChecksumSum reduced to 16 bits: the remainder of its division by 32768, with the sign of the
// sum. Always 0 or a negative even number.
Int16 BlockChecksum(const Block& block);

}  // namespace mendex
