// Every early end of a run: the orderly end, the support hint, the numbered patch data error,
// and the run-wide error trap that reports a failed platform operation by its number.
//
// None of these routines returns: each closes every file and throws RunEnded, which only the
// program's entry catches.
#pragma once

#include "platform/failure.h"
#include "platform/integers.h"
#include "platform/platform.h"
#include "platform/run_end.h"
#include "session/patch_session.h"

namespace mendex {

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

// An empty line, "Program terminated.", all files closed, the end of the run, which carries
// `status` and the error number reported before, if any. A failure while the files are closed
// propagates to the error trap like any other.
[[noreturn]] void TerminateRun(Platform& platform, ExitStatus status = kExitTerminated,
                               int error_number = 0);

// The advice to check the patch data and to contact the maker, then TerminateRun.
[[noreturn]] void SupportHint(Platform& platform, ExitStatus status = kExitTerminated,
                              int error_number = 0);

// Reports error `code` (for 2001 with the current line), then SupportHint.
[[noreturn]] void PatchDataError(const PatchSession& session, Platform& platform, Int16 code);

// The run-wide error trap: reports a failed platform operation as a patch data error. A failure
// that names its file and its cause has them told first, on one line of standard error. A
// further failure while the report runs is not trapped again; it ends the program with a short
// fatal message on standard error.
[[noreturn]] void EnterErrorTrap(const PatchSession& session, Platform& platform,
                                 const PlatformFailure& failure);

}  // namespace mendex
