#include "platform/errno_table.h"

#include <cerrno>

#include "platform/failure.h"

namespace mendex {

int FailureForErrno(int error_number, bool directory_exists) {
  switch (error_number) {
    case ENOENT:
      return directory_exists ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;  // ETXTBSY: a running program opened for writing
    case EROFS:
      return kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EIO:
      return kMediaError;
    case ENXIO:
    case ENODEV:
      return kDeviceFailure;
    case EBADF:
      return kBadFileNumber;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kOtherSystemFailure;
  }
}

}  // namespace mendex
