/*
 * Translates a Win32 error code in two independent ways: FailureForWin32Error folds it into one of
 * the program's own failure codes, and ReasonForWin32Error puts it into words that keep the
 * number. Both use the same named codes but each has its own list, so a code can be known to one
 * and fall to the default of the other: 80 has words but no case, 4 has a case but no words.
 * Adding a code therefore means looking at both.
 */
#include "platform/win32_error_table.h"

#include "platform/failure.h"
#include "platform/failure_reasons.h"

namespace mendex {
namespace {

// The Win32 error codes of the table (winerror.h).
enum Win32Error : unsigned long {
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorOutOfMemory = 14,
  kErrorWriteProtect = 19,
  kErrorNotReady = 21,
  kErrorCrc = 23,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorHandleDiskFull = 39,
  kErrorBadNetPath = 53,
  kErrorBadNetName = 67,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorInvalidName = 123,
  kErrorBadPathName = 161,
  kErrorFilenameExceedsRange = 206,
  kErrorDirectory = 267,
  kErrorIoDevice = 1117,
  kErrorCantResolveFilename = 1921,
};

}  // namespace

// Several codes share a result, so the Win32 code can't be told from it: 5, 32 and 33 all become
// kAccessDenied. To tell a file in use from one that may not be opened, pass the code itself to
// ReasonForWin32Error.
int FailureForWin32Error(unsigned long error) {
  switch (error) {
    case kErrorFileNotFound:
      return kFileNotFound;
    case kErrorPathNotFound:
    case kErrorInvalidName:
    case kErrorBadPathName:
    case kErrorDirectory:
    case kErrorBadNetPath:            // no such server: its folders do not exist
    case kErrorBadNetName:            // no such share
    case kErrorFilenameExceedsRange:  // ENAMETOOLONG
    case kErrorCantResolveFilename:   // too many links: ELOOP
      return kPathNotFound;
    case kErrorAccessDenied:
    case kErrorSharingViolation:  // a running program, or a file another holds
    case kErrorLockViolation:
      return kAccessDenied;
    case kErrorWriteProtect:
      return kWriteProtected;
    case kErrorDiskFull:
    case kErrorHandleDiskFull:
      return kDiskFull;
    case kErrorTooManyOpenFiles:
      return kTooManyFiles;
    case kErrorCrc:
    case kErrorIoDevice:
      return kMediaError;
    case kErrorNotReady:
      return kDriveNotReady;
    case kErrorInvalidHandle:  // EBADF
      return kBadFileNumber;
    case kErrorInvalidParameter:  // EINVAL, which is any other failure there too
      return kOtherSystemFailure;
    case kErrorNotEnoughMemory:
    case kErrorOutOfMemory:
      return kOutOfMemory;
    default:
      return kOtherSystemFailure;
  }
}

namespace {

// What each error a file operation may meet means, in words.
struct Reason {
  unsigned long error;
  const char* words;
};
// Entries may stand in any order as long as no code appears twice.
constexpr Reason kReasons[] = {
    {kErrorFileNotFound, "no such file"},
    {kErrorPathNotFound, reasons::kFolderMissing},
    {kErrorInvalidName, reasons::kNameWindowsRefuses},
    {kErrorBadPathName, reasons::kNameWindowsRefuses},
    {kErrorBadNetPath, reasons::kNetworkFolderMissing},
    {kErrorBadNetName, reasons::kNetworkFolderMissing},
    {kErrorFilenameExceedsRange, "the name is too long"},
    {kErrorCantResolveFilename, "too many symbolic links on its path"},
    {kErrorInvalidHandle, "the file is not open"},
    {kErrorAccessDenied, reasons::kMayNotOpen},
    {kErrorSharingViolation, reasons::kInUse},
    {kErrorLockViolation, reasons::kInUse},
    {kErrorWriteProtect, reasons::kWriteProtected},
    {kErrorDiskFull, "the disk is full"},
    {kErrorHandleDiskFull, "the disk is full"},
    {kErrorCrc, reasons::kDiskFault},
    {kErrorIoDevice, reasons::kDiskFault},
    {kErrorNotReady, reasons::kDriveNotReady},
    {kErrorFileExists, "the name is taken"},
};

}  // namespace

std::string ReasonForWin32Error(unsigned long error) {
  // These words stay for a code that kReasons lacks: 87 gives "the system refuses (Windows error
  // 87)".
  const char* words = "the system refuses";
  // The search runs through the whole table without stopping at a match, so if a code were
  // repeated, its last entry would win.
  for (const Reason& reason : kReasons) {
    if (reason.error == error) words = reason.words;
  }
  return std::string(words) + " (Windows error " + std::to_string(error) + ")";
}

}  // namespace mendex
