// The comma-separated byte lists of the F, M, D and continuation lines.
#pragma once

#include <string>
#include <string_view>

#include "session/patch_session.h"

namespace mendex {

// Where the values of a byte list go: a list of a block, which counts every value delivered and
// stores those within its declared count, or the signature, which takes bytes 0 to 255.
struct ByteListTarget {
  BoundedList<Int16>* list = nullptr;
  Int16 count = 0;  // the list's declared count
  Int16* parsed = nullptr;
  std::string* signature = nullptr;
};

// The list of `block` that its DataKind names; a target that drops every value for none.
ByteListTarget ListOf(Block& block);
// The signature.
ByteListTarget SignatureIn(std::string& search_text);

// Reads the byte list `list` and delivers its values to `target`. The first item is always
// read; later ones only while the rest of the list holds a decimal digit. May end the run: a
// value that does not fit 16 bits is failure 6, a signature byte outside 0 to 255 failure 5.
void ParseByteList(std::string_view list, const ByteListTarget& target);

}  // namespace mendex
