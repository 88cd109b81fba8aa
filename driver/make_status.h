// How a run of mendex-make ends, as its exit status.
#pragma once

namespace mendex {

enum MakeStatus : int {
  kMakeDone = 0,     // the patch file was made, or checked and found sound
  kMakeRefused = 1,  // refused, or the check found problems: no patch file was made
  kMakeUsage = 2,    // a command line that cannot be read; nothing was done
};

}  // namespace mendex
