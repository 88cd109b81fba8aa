// mendex-make --check: a patch file read exactly as mendex reads it (the same line reader and
// dispatcher, the same engine), with every problem reported as FILE:LINE: message, the way
// compilers report theirs, and a preview of what mendex would do to the target files that are
// in the current directory.
#pragma once

#include <string>
#include <vector>

#include "driver/make_status.h"
#include "platform/system.h"

namespace mendex {

// Checks each patch file of `paths` in turn and prints what it finds on standard output, a
// report each; after several, a verdict on each in a line of its own: already present in the
// target files here, would complete, would stop (where, and why), or text only (none of its
// targets here). Nothing is written: each run goes over a MemorySystem that reads through to
// `host`'s files and holds every change in memory. Goes on after a bad block to find every
// one. Returns kMakeDone when every block of every file is sound and mendex would read each
// through, kMakeRefused otherwise.
MakeStatus CheckPatchFiles(Host host, const std::vector<std::string>& paths);

}  // namespace mendex
