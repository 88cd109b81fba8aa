#include "driver/end_words.h"

#include <string>

#include "platform/failure.h"
#include "platform/failure_reasons.h"

namespace mendex {
namespace {

// What each number the run may end with means, in words.
struct Meaning {
  int number;
  const char* words;
};
constexpr Meaning kMeanings[] = {
    {kMissingOperandPart, "the line lacks a part it needs"},
    {kNoBlockBytes, "the block declares no bytes"},
    {kMatchCountMismatch, "the M line's count differs from the old bytes its lines give"},
    {kDataCountMismatch, "the S line's count differs from the new bytes the D lines give"},
    {kChecksumMismatch, "the block's checksum differs from the one its S line declares"},
    {kNoFileSelected, "an S line before any P line has selected a file"},
    {kOffsetCountMismatch, "the S line's offsets do not match the files the P line selected"},
    {kMatchLineOutsideBlock, "an M line outside a block"},
    {kDataLineOutsideBlock, "a D line outside a block"},
    {kContinuationOutsideBlock, "a continuation line outside a block"},
    {kContinuationWithoutList, "a continuation line before the block's M or D line"},
    {kDeclarationInsideBlock, "an F or X line inside a block"},
    {kOffsetFieldStartsWithP, "an S line whose offset starts with P"},
    {kSignatureLengthMismatch, "the F line's length differs from the signature's"},
    {kInvalidArgument, "a byte value outside 0 to 255 (256 in M and D lines)"},
    {kOverflow, "a number does not fit its field"},
    {kOutOfMemory, "out of memory (or a count of -32768)"},
    {kIndexOutOfRange, "a count below 1 for an M or D list"},
    {kListDeclaredTwice, "a second M or D line in a block, or a second X line"},
    {kOtherSystemFailure, "another failure, which the system reports"},
    {kBadFileNumber, "an operation on a file that is not open"},
    {kFileNotFound, "file not found"},
    {kBadFileMode, "an operation the file's access does not allow"},
    {kDeviceFailure, "a device failure"},
    {kDiskFull, "the disk is full, or a file size limit was reached"},
    {kReadPastEnd, "reading past the end of a file"},
    {kTooManyFiles, "too many open files"},
    {kWriteProtected, reasons::kWriteProtected},
    {kDriveNotReady, reasons::kDriveNotReady},
    {kMediaError, "an input/output error"},
    {kAccessDenied, "access denied"},
    {kPathNotFound, "path not found"},
};

// A value from the patch file, as a message shows it: between quotes, so that a blank at its
// end is seen.
std::string Quoted(std::string_view value) { return "'" + std::string(value) + "'"; }

}  // namespace

const char* PassedOverWords(FileOutcome::Kind kind) {
  return kind == FileOutcome::Kind::kNotListed ? "passed over: no X line lists it"
                                               : "passed over: not present";
}

std::string DifferenceOf(const ByteDifference& difference) {
  return "at offset " + std::to_string(difference.offset) + " the M line gives " +
         std::to_string(difference.expected) + ", " +
         (difference.held < 0 ? "past the end of the file"
                              : "the file holds " + std::to_string(difference.held));
}

namespace {

// Where the old bytes a refused block expects differ from the file's.
std::string DifferencesOf(const RunEnd& end) {
  std::string told;
  for (const ByteDifference& difference : end.differences) {
    if (!told.empty()) told += "; ";
    told += DifferenceOf(difference);
  }
  const int more = end.difference_count - static_cast<int>(end.differences.size());
  if (more > 0) told += "; and " + std::to_string(more) + " more";
  return told;
}

// The F lines that give the signature a file lacks: "line 6", "lines 6 to 8", or the F lines
// where they are not known.
std::string SignatureLines(const RunEnd& end) {
  if (end.first_signature_line == 0) return "the F lines";
  if (end.first_signature_line == end.last_signature_line) {
    return "line " + std::to_string(end.first_signature_line);
  }
  return "lines " + std::to_string(end.first_signature_line) + " to " +
         std::to_string(end.last_signature_line);
}

// Why a run was refused.
std::string ReasonOfRefusal(const PatchSession& session, const RunEnd& end, bool differences) {
  switch (end.refusal) {
    case Refusal::kPatchFileMissing:
      return end.text == "empty" ? "the patch file is empty" : "no such patch file";
    case Refusal::kVersionMismatch:
      return "the patch file needs mendex version " + Quoted(end.text) + ", not " +
             Quoted(session.ProgramVersion);
    case Refusal::kAnsweredNo:
      return "stopped: the answer was N";
    case Refusal::kNoTargetPresent:
      return "none of the target files is in the current folder";
    case Refusal::kSignatureMissing:
      return "refused: the signature of " + SignatureLines(end) +
             " is not in it: it is not the expected build, or a value there is mistyped";
    case Refusal::kNotTheExpectedBuild:
      return "refused: the old bytes differ: it is not the expected build" +
             (!differences || end.differences.empty() ? "" : ": " + DifferencesOf(end));
  }
  return {};
}

}  // namespace

namespace {

// Whether the check of the patch file tells more of `end` than its cause: every other mistake of
// the patch file, and for a file refused what the file shows. Not an end of the user's own (the
// answer N), nor of a patch file that is not there, nor a failure of the system (a full disk),
// but a value of the patch file that fails as a number does (5, 6, 9, 10, naming no file).
bool CheckTellsMoreOf(const RunEnd& end) {
  switch (end.kind) {
    case RunEnd::Kind::kRefusal:
      return end.refusal != Refusal::kAnsweredNo && end.refusal != Refusal::kPatchFileMissing;
    case RunEnd::Kind::kPatchDataError:
    case RunEnd::Kind::kPastTheEnd:
      return true;
    case RunEnd::Kind::kPlatformFailure:
      break;
  }
  const bool of_a_value = end.number == kInvalidArgument || end.number == kOverflow ||
                          end.number == kIndexOutOfRange || end.number == kListDeclaredTwice;
  return of_a_value && end.file.empty();
}

// `name` as a shell or a Command Prompt takes it as one word: in double quotes where it holds
// a blank or a character either would take for its own.
std::string AsOneWord(const std::string& name) {
  if (name.find_first_of(" \t&|;<>()*?[]{}'~#^%") == std::string::npos) return name;
  return "\"" + name + "\"";
}

}  // namespace

std::optional<std::string> WayToTheCheck(const std::string& typed, const RunEnd& end) {
  if (!CheckTellsMoreOf(end)) return std::nullopt;
  return "mendex-make --check " + AsOneWord(typed) + " lists every problem at once";
}

std::string MeaningOf(int number) {
  for (const Meaning& meaning : kMeanings) {
    if (meaning.number == number) return meaning.words;
  }
  return "failure " + std::to_string(number) + " of the system";
}

std::string ReasonOf(const PatchSession& session, const RunEnd& end, bool differences) {
  const std::string declared = std::to_string(end.declared);
  const std::string given = std::to_string(end.given);
  if (end.kind == RunEnd::Kind::kRefusal) return ReasonOfRefusal(session, end, differences);
  if (end.kind == RunEnd::Kind::kPastTheEnd) {
    return "the block lies past the end of the file: it is not the expected build";
  }
  switch (end.number) {
    case kMissingOperandPart:
      return MeaningOf(end.number) + (end.missing_part.empty() ? "" : ": " + end.missing_part);
    case kMatchCountMismatch:
      return "the M line's count of old bytes is " + declared + ", but its lines give " + given;
    case kDataCountMismatch:
      return "the S line's count of new bytes is " + declared + ", but the D lines give " + given;
    case kChecksumMismatch:
      return "the block's checksum is " + given + ", but its S line declares " + declared +
             ": check the block's values before its S line";
    case kSignatureLengthMismatch:
      return "the F line gives the signature's length as " + declared + ", but it is " + given +
             " bytes long";
    default:
      break;
  }
  return end.kind == RunEnd::Kind::kPlatformFailure && !end.text.empty() ? end.text
                                                                         : MeaningOf(end.number);
}

std::string WordsOf(const PlatformFailure& failure) {
  return failure.reason.empty() ? MeaningOf(failure.number) : failure.reason;
}

std::string StartsWithEndOfFile() {
  return "the file starts with the end-of-file character: mendex reads no line (error 62)";
}

std::string StopsAtEndOfFile() {
  return "the patch file starts with the end-of-file character (error 62)";
}

std::string ValueOutsideTheList(int line) {
  return "the block at line " + std::to_string(line) + " holds " + MeaningOf(kInvalidArgument) +
         " (error " + std::to_string(kInvalidArgument) + ")";
}

std::string UnknownOldByte(int line, std::int64_t offset) {
  return "the block at line " + std::to_string(line) + " changes the byte at offset " +
         std::to_string(offset) +
         " and gives no old value for it: the patch file alone cannot say what it was";
}

std::string OldBytesNotRequired(int line) {
  return "the block at line " + std::to_string(line) +
         " does not require its old bytes (its M line's flag is not 1): the patch file alone "
         "cannot say that they were there";
}

std::string BlocksThatMeet(int earlier, int line, const std::string& file) {
  return "the blocks at lines " + std::to_string(earlier) + " and " + std::to_string(line) +
         " meet in " + file +
         ", one of them writing: undone in the order they stand, they would not take the file "
         "back";
}

std::string UndoingComment(const std::string& name) {
  std::string shown = name.substr(0, 200);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return "This patch undoes " + shown + ".";
}

std::string WhyItCannotBeRead(int number) {
  switch (number) {
    case kFileNotFound:
      return "no such file";
    case kPathNotFound:
      return "no such directory";
    case kAccessDenied:
      return "access denied, or not a regular file";
    case kMediaError:
      return "input/output error";
    default:
      return "the system refuses";
  }
}

std::string WhyItCannotBeWritten(const PlatformFailure& failure) {
  return failure.reason.empty() ? "the system refuses" : failure.reason;
}

}  // namespace mendex
