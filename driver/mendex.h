// One whole run of the program, under the run-wide error trap.
#pragma once

#include <string_view>

#include "platform/system.h"
#include "session/patch_session.h"

namespace mendex {

// Runs the patch program with `command_tail` on `system` and returns the exit status.
int RunMendex(System& system, std::string_view command_tail);

// The same, on a session the caller holds, so that a test can watch the run's state.
int RunMendex(System& system, std::string_view command_tail, PatchSession& session);

}  // namespace mendex
