/*
 * Turns an error number into a short phrase through one switch that serves both the patch data
 * codes 2001 to 2014 and the platform's failure numbers. It keeps no state and prints nothing: a
 * caller sets the phrase behind its own prefix, as TellCause does after "error N: ". The phrases
 * therefore begin in lower case and end without a full stop.
 */
#include "diagnostics/error_meaning.h"

#include "diagnostics/termination.h"
#include "platform/failure.h"

namespace mendex {

std::string MeaningOf(int number) {
  switch (number) {
    case kMissingOperandPart:
      return "the line lacks a part it needs";
    case kNoBlockBytes:
      return "the block declares no bytes";
    // This case and the next are a pair: 2003 sets the M line's count against the old bytes, 2004
    // the S line's count against the new ones. An M line that declares 3 before four values is a
    // 2003.
    case kMatchCountMismatch:
      return "the M line's count differs from the old bytes its lines give";
    case kDataCountMismatch:
      return "the S line's count differs from the new bytes the D lines give";
    case kChecksumMismatch:
      return "the block's checksum differs from the one its S line declares";
    case kNoFileSelected:
      return "an S line before any P line has selected a file";
    case kOffsetCountMismatch:
      return "the S line's offsets do not match the files the P line selected";
    case kMatchLineOutsideBlock:
      return "an M line outside a block";
    case kDataLineOutsideBlock:
      return "a D line outside a block";
    case kContinuationOutsideBlock:
      return "a continuation line outside a block";
    case kContinuationWithoutList:
      return "a continuation line before the block's M or D line";
    case kDeclarationInsideBlock:
      return "an F or X line inside a block";
    case kOffsetFieldStartsWithP:
      return "an S line whose offset starts with P";
    case kSignatureLengthMismatch:
      return "the F line's length differs from the signature's";
    // From here the numbers are the platform's. Some phrases still speak of the patch's lines,
    // since one number can stand for a slip in the patch text as well as for a failure of the
    // machine.
    case kInvalidArgument:
      return "a byte value outside 0 to 255 (256 in M and D lines)";
    case kOverflow:
      return "a number does not fit its field";
    case kOutOfMemory:
      return "out of memory (or a count of -32768)";
    case kIndexOutOfRange:
      return "a count below 1 for an M or D list";
    case kListDeclaredTwice:
      return "a second M or D line in a block, or a second X line";
    case kOtherSystemFailure:
      return "another failure, which the system reports";
    case kBadFileNumber:
      return "an operation on a file that is not open";
    case kFileNotFound:
      return "file not found";
    case kBadFileMode:
      return "an operation the file's access does not allow";
    case kDeviceFailure:
      return "a device failure";
    case kDiskFull:
      return "the disk is full, or a file size limit was reached";
    case kReadPastEnd:
      return "reading past the end of a file";
    case kTooManyFiles:
      return "too many open files";
    case kWriteProtected:
      return "the disk is write-protected";
    case kDriveNotReady:
      return "the drive is not ready";
    case kMediaError:
      return "an input/output error";
    case kAccessDenied:
      return "access denied";
    case kPathNotFound:
      return "path not found";
    // The switch is on an int, so compilers do not warn of an enumerator without a case: a new
    // code that is not added above ends here, told by its number alone.
    default:
      return "failure " + std::to_string(number) + " of the system";
  }
}

}  // namespace mendex
