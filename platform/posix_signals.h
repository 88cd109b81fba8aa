// The signals of a POSIX process that would end a run in the middle of a block, held while
// one is written; and what makes a process fit to change files in place.
#pragma once

namespace mendex {

// Holds every signal whose default action ends the process, but KILL and STOP, and those the
// hardware raises for the program's own faults, until the matching release, which lets one
// that came in the meantime take its usual effect (the end of the process by that signal).
// Holds nest.
void HoldInterruptingSignals();
void ReleaseInterruptingSignals() noexcept;

// Makes the process fit to change files in place; called first in main. Each of the standard
// file descriptors 0, 1 and 2 that is not open gets /dev/null, so that no file the program
// opens can take the place of a standard stream. SIGPIPE is ignored, so that output to a
// closed pipe is a failure that ends the run in order; SIGXFSZ too, so that a write beyond the
// file size limit fails (EFBIG) and its block is put back, instead of killing the run mid-block.
void PrepareProcess() noexcept;

}  // namespace mendex
