// mendex-make, the companion of mendex: it makes a patch file from original and fixed files,
// and checks one, with a preview of what mendex would do.
#pragma once

#include <string>
#include <vector>

#include "driver/make_status.h"
#include "platform/system.h"

namespace mendex {

// Runs mendex-make with `arguments` (without the program's name) on `system`, and returns the
// exit status, a MakeStatus.
//
//   mendex-make [--comment TEXT] [--versions TEXT] [--no-signature] ORIGINAL FIXED ...
//   mendex-make --check PATCHFILE
//   mendex-make --help | --version
int RunMendexMake(Host host, const std::vector<std::string>& arguments);

}  // namespace mendex
