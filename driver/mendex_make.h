// mendex-make, the companion of mendex: it makes a patch file from original and fixed files,
// and checks one, with a preview of what mendex would do.
#pragma once

#include <string>
#include <vector>

#include "platform/system.h"

namespace mendex {

// How a run of mendex-make ends, as its exit status.
enum MakeStatus : int {
  kMakeDone = 0,      // the patch file was made, or checked and found sound
  kMakeRefused = 1,   // refused, or the check found problems: no patch file was made
  kMakeUsage = 2,     // a command line that cannot be read; nothing was done
};

// Runs mendex-make with `arguments` (without the program's name) on `system`, and returns the
// exit status, a MakeStatus.
//
//   mendex-make [--comment TEXT] [--versions TEXT] [--no-signature] ORIGINAL FIXED ...
//   mendex-make --check PATCHFILE
//   mendex-make --help | --version
int RunMendexMake(Host host, const std::vector<std::string>& arguments);

}  // namespace mendex
