// The comma-separated byte lists of the F, M, D and continuation lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "session/patch_session.h"

namespace mendex {

// Reads the byte list `list` and delivers its values to the list that DataKind names:
// MatchBytes ("M"), DataBytes ("D") or SearchText ("F"). The first item is always read; later
// ones only while the rest of the list holds a decimal digit. May end the run: a value that
// does not fit 16 bits is failure 6, a signature byte outside 0 to 255 failure 5.
void ParseByteList(PatchSession& session, std::string_view list);

// An item of a byte list that is digits alone, up to a comma or the list's end, and its value:
// read in one pass, without the general number reader.
struct PlainItem {
  Int16 value;
  std::size_t end;  // where the item ends: its comma, or the list's end
};
// The plain item that starts at `item` in `list`, or nothing when the item has any other form
// (a blank, a sign, a point, an exponent, a radix, more than five digits, text after it).
// Fails with failure 6, as the general reader does, for digits that do not fit 16 bits.
std::optional<PlainItem> ReadPlainItem(std::string_view list, std::size_t item);

}  // namespace mendex
