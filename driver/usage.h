// What `mendex --help` and `mendex --version` print. Neither clears the screen, asks anything
// or touches a file.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace mendex {

// Prints the usage text or the version and returns true when `command_tail` is exactly
// "--help" or "--version"; any other tail is a patch file name, and nothing is printed.
bool ShowUsageOrVersion(Platform& platform, std::string_view command_tail);

}  // namespace mendex
