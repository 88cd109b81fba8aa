// mendex-make --check: a patch file read exactly as mendex reads it (the same line reader and
// dispatcher, the same engine), with every problem reported as FILE:LINE: message, the way
// compilers report theirs, and a preview of what mendex would do to the target files that are
// in the current directory.
#pragma once

#include <string>

#include "driver/make_status.h"
#include "platform/system.h"

namespace mendex {

// Checks the patch file `path` and prints what it finds on standard output. Nothing is
// written: the run goes over a MemorySystem that reads through to `system` and holds every
// change in memory. Goes on after a bad block to find every one. Returns kMakeDone when every
// block is sound and mendex would read the patch file through, kMakeRefused otherwise.
MakeStatus CheckPatchFile(Host host, const std::string& path);

}  // namespace mendex
