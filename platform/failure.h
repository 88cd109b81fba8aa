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

// Thrown by every platform operation that fails. In mendex the run-wide error trap (RunMendex)
// is the one place that catches it to report it. It is caught elsewhere only where a duty must
// be done first, or where a failure means something else:
// - FileTable names the file of a failure that names none (the name the run knows it by), and
//   passes it on; FileTable::CloseAll closes every file, then passes on the first failure; the
//   FileTable destructor tidies up after the run has ended, with nobody left to tell;
//   FileTable::BackUp takes a missing NAME.orig for one to make, and deletes the half-made
//   copy of a failed backup before it passes the failure on;
// - Console::ReadLine ends the line before it passes on a failed read, so that the report
//   starts on a line of its own; Console::WriteErrorLine writes to standard error even when
//   standard output has failed;
// - ApplyPendingBlock writes back the bytes of a block it had begun to write, then passes the
//   failure on, so that a block is applied whole or not at all;
// - EnterErrorTrap catches a failure of its own report, which ends the program with a fatal
//   message instead of entering the trap a second time;
// - MemorySystem takes a file the disk does not have (53) for one it does not hold, and
//   closes what it read through when it goes;
// - mendex-make, which runs the dispatcher line by line itself: it reports the failure of each
//   line where the line stands, as the end of mendex's run (driver/patch_check.cc), and turns
//   a file it cannot read or write into a refusal (driver/mendex_make.cc).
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

}  // namespace mendex
