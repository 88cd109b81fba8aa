// Failure numbers of the platform layer and the exception that carries them.
#pragma once

#include <string>
#include <utility>

namespace mendex {

// The numbers with which the run-wide error trap reports a failed platform operation.
enum FailureNumber : int {
  kInvalidArgument = 5,  // e.g. a character code outside 0 to 255
  kOverflow = 6,         // a value that does not fit its 16- or 32-bit field
  kOutOfMemory = 7,
  kIndexOutOfRange = 9,     // also: a list declared with fewer than one element
  kListDeclaredTwice = 10,  // a list that already holds elements is declared again
  kOtherSystemFailure = 51,
  kBadFileNumber = 52,  // an operation on a file number that is not open
  kFileNotFound = 53,
  kBadFileMode = 54,  // an operation the file's access mode does not allow
  kDeviceFailure = 57,
  kDiskFull = 61,
  kReadPastEnd = 62,
  kTooManyFiles = 67,
  kWriteProtected = 70,
  kDriveNotReady = 71,
  kMediaError = 72,
  kAccessDenied = 75,
  kPathNotFound = 76,
};

// Thrown by every platform operation that fails. It travels up to the run loop, which makes
// it the run's end, a value the presenter reports (driver/run_loop.cc); mendex-make turns it
// into a refusal. On the way it is caught only
// - where a duty must be done before it goes on: a block begun is written back, every file is
//   closed, a half-made copy is deleted, a line of the console is ended; the failure is then
//   passed on unchanged, or with the name of the file it concerns added;
// - where a failure means something else: a file the disk does not have is one to make, or
//   one a MemorySystem does not hold;
// - where nobody is left to tell: a destructor tidying up after the run has ended, a report
//   that itself fails.
//
// A failure may name the file it concerns and say why, in words, where the number alone would
// leave the user guessing (a link that leads out of the folder, a file swapped meanwhile).
struct PlatformFailure {
  int number;
  std::string file;    // the name as the patch file gave it, or empty
  std::string reason;  // what went wrong, or empty
};

[[noreturn]] inline void Fail(int failure_number) { throw PlatformFailure{failure_number, {}, {}}; }

[[noreturn]] inline void Fail(int failure_number, std::string file, std::string reason) {
  throw PlatformFailure{failure_number, std::move(file), std::move(reason)};
}

// Runs `operation` and, when it fails without naming a file, makes the failure name `name`.
template <typename Operation>
auto Naming(const std::string& name, Operation&& operation) {
  try {
    return operation();
  } catch (PlatformFailure& failure) {
    if (failure.file.empty()) failure.file = name;
    throw;
  }
}

}  // namespace mendex
