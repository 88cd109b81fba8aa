// How a run ends: with an exit status of the process, carried to the program's entry.
#pragma once

namespace mendex {

// The process exit status of a run.
enum ExitStatus : int {
  kExitComplete = 0,        // "Patch sequence complete."
  kExitTerminated = 1,      // "Program terminated." without an error number
  kExitPatchDataError = 2,  // "Patch data error": the program's codes and platform failures
  kExitUsage = 2,           // a command line that cannot be read; nothing was done
};

// Thrown by the routines that end the run once its last message is out (see
// diagnostics/termination.h). Only the program's entry catches it, and returns its status.
struct RunEnded {
  ExitStatus exit_status;
  int error_number = 0;  // the patch data error or failure number reported, if any
};

}  // namespace mendex
