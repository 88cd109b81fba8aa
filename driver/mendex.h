// One whole run of the program, under the run-wide error trap.
#pragma once

#include <string_view>

#include "platform/system.h"

namespace mendex {

// Runs the patch program with `command_tail` on `system` and returns the exit status.
int RunMendex(System& system, std::string_view command_tail);

}  // namespace mendex
