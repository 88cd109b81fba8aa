// What `mendex --help` and `mendex --version` print. Neither clears the screen, asks anything
// or touches a file.
#pragma once

#include "io/console.h"

namespace mendex {

// Prints the usage text (`help`) or the version, with its copyright and licence.
void ShowUsageOrVersion(Console& console, bool help);

// The lines of `--version`, after the program's name and version.
extern const char* const kVersionNotice;

}  // namespace mendex
