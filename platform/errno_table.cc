/*
 * Turns an errno value into two separate answers: a failure number and words for the user. Several
 * errors share one number, and the words can still tell them apart. The two switches are
 * independent, so a case added to one falls to the default of the other.
 */
#include "platform/errno_table.h"

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/failure_reasons.h"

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
#ifdef EDQUOT  // not every C library has it
    case EDQUOT:
#endif
    // A file over its size limit gives 61 just as a full disk does; only ReasonForErrno words them
    // differently.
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

std::string ReasonForErrno(int error_number) {
  // Copied at once, since a later strerror call may overwrite the text it returned.
  std::string system_words = std::strerror(error_number);
  const char* words = nullptr;
  switch (error_number) {
    case ETXTBSY:
      words = "the file is a running program";
      break;
    case EROFS:
      words = "the file system is read-only";
      break;
    case ENOSPC:
      words = "the disk is full";
      break;
#ifdef EDQUOT
    case EDQUOT:
      words = "the disk quota is used up";
      break;
#endif
    case EFBIG:
      words = "the file size limit was reached";
      break;
    case EISDIR:
      words = "the name is a directory";
      break;
    case EIO:
      words = reasons::kDiskFault;
      break;
    case EACCES:
    case EPERM:
      words = reasons::kMayNotOpen;
      break;
    default:
      // Errors without a case above, ENOENT among them, get the system's words alone, without
      // parentheses.
      return system_words;
  }
  // Every case that breaks out has set words, so it is not null here.
  return std::string(words) + " (" + system_words + ")";
}

}  // namespace mendex
