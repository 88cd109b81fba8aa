#include "platform/win32_error_table.h"

#include "platform/failure.h"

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

std::string ReasonForWin32Error(unsigned long error) {
  const char* words = nullptr;
  switch (error) {
    case kErrorFileNotFound:
      words = "no such file";
      break;
    case kErrorPathNotFound:
      words = "a folder on its path does not exist";
      break;
    case kErrorInvalidName:
    case kErrorBadPathName:
      words = "the name is not one Windows allows";
      break;
    case kErrorBadNetPath:
    case kErrorBadNetName:
      words = "the network folder of its path cannot be found";
      break;
    case kErrorFilenameExceedsRange:
      words = "the name is too long";
      break;
    case kErrorCantResolveFilename:
      words = "too many symbolic links on its path";
      break;
    case kErrorInvalidHandle:
      words = "the file is not open";
      break;
    case kErrorAccessDenied:
      words = "the file is read-only, or may not be opened";
      break;
    case kErrorSharingViolation:
    case kErrorLockViolation:
      words = "the file is in use: a running program, or open in another program";
      break;
    case kErrorWriteProtect:
      words = "the disk is write-protected";
      break;
    case kErrorDiskFull:
    case kErrorHandleDiskFull:
      words = "the disk is full";
      break;
    case kErrorCrc:
    case kErrorIoDevice:
      words = "the disk could not read or write";
      break;
    case kErrorNotReady:
      words = "the drive is not ready";
      break;
    case kErrorFileExists:
      words = "the name is taken";
      break;
    default:
      words = "the system refuses";
      break;
  }
  return std::string(words) + " (Windows error " + std::to_string(error) + ")";
}

}  // namespace mendex
