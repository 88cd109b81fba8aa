// Every early end of a run: the orderly end, the support hint, the numbered patch data error,
// and the run-wide error trap that reports a failed platform operation by its number.
//
// None of these routines returns: each ends by throwing RunEnded, which only the program's
// entry catches.
#pragma once

#include "driver/patch_session.h"
#include "platform/integers.h"
#include "platform/platform.h"

namespace mendex {

// The process exit status of a run.
enum ExitStatus : int {
  kExitComplete = 0,        // "Patch sequence complete."
  kExitTerminated = 1,      // "Program terminated." without an error number
  kExitPatchDataError = 2,  // "Patch data error": the program's codes and platform failures
};

// Thrown when the run is over.
struct RunEnded {
  ExitStatus exit_status;
};

// The patch data errors, by the program's own numbers.
enum PatchDataErrorCode : Int16 {
  kMissingOperandPart = 2001,  // the only one whose report shows the line
  kNoBlockBytes = 2002,
  kMatchCountMismatch = 2003,
  kDataCountMismatch = 2004,
  kChecksumMismatch = 2005,
  kNoFileSelected = 2006,
  kOffsetCountMismatch = 2007,
  kMatchLineOutsideBlock = 2008,
  kDataLineOutsideBlock = 2009,
  kContinuationOutsideBlock = 2010,
  kContinuationWithoutList = 2011,
  kDeclarationInsideBlock = 2012,
  kOffsetFieldStartsWithP = 2013,
  kSignatureLengthMismatch = 2014,
};

// An empty line, "Program terminated.", all files closed, the end of the run.
[[noreturn]] void TerminateRun(Platform& platform, ExitStatus status = kExitTerminated);

// The advice to check the patch data and to contact the maker, then TerminateRun.
[[noreturn]] void SupportHint(Platform& platform, ExitStatus status = kExitTerminated);

// Reports error `code` (for 2001 with the current line), then SupportHint.
[[noreturn]] void PatchDataError(Platform& platform, const PatchSession& session, Int16 code);

// The run-wide error trap: reports a failed platform operation as a patch data error. A further
// failure while that report runs is not trapped again; it ends the program with a short fatal
// message on standard error.
[[noreturn]] void EnterErrorTrap(Platform& platform, const PatchSession& session,
                                 int failure_number);

}  // namespace mendex
