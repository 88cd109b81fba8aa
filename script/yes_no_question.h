// The Y/N question of the C and X lines.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace mendex {

// Asks `prompt` followed by "? " until the first field of the typed line starts with Y or N
// (either case), and returns that letter. Anything else asks again, on the next line. Ends
// the run (failure 62) when the input ends.
char AskYesNo(Console& console, std::string_view prompt);

}  // namespace mendex
