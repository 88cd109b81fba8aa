// One whole run of the program, under the run-wide error trap.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "session/held_changes.h"
#include "session/patch_session.h"

namespace mendex {

// Runs mendex with its command-line `arguments` (the program's name left out) on `host` and
// returns the exit status. Options come first; the words after them, joined by single blanks,
// are the patch file's name, as the command tail always was.
int RunMendexCommand(Host host, const std::vector<std::string>& arguments);

// Runs the patch program with `command_tail` (no options) on `host` and returns the exit
// status.
int RunMendex(Host host, std::string_view command_tail);

// The same, on a session the caller holds, so that a test can watch the run's state; its
// Options are the run's. With `held`, the run's files are held in memory (`host`'s files are
// read through) and `held` writes their changes only once the run completes.
int RunMendex(Host host, std::string_view command_tail, PatchSession& session,
              HeldChanges* held = nullptr);

}  // namespace mendex
