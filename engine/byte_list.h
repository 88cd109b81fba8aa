// The comma-separated byte lists of the F, M, D and continuation lines.
#pragma once

#include <string_view>

#include "session/patch_session.h"

namespace mendex {

// Reads the byte list `list` and delivers its values to the list that DataKind names:
// MatchBytes ("M"), DataBytes ("D") or SearchText ("F"). The first item is always read; later
// ones only while the rest of the list holds a decimal digit. May end the run: a value that
// does not fit 16 bits is failure 6, a signature byte outside 0 to 255 failure 5.
void ParseByteList(PatchSession& session, std::string_view list);

}  // namespace mendex
