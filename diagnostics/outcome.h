// What a run did and how it ends, as values: what a block did to each file, and every way a
// run can end. The engine and the directives make them and print nothing; one presenter (for
// mendex the console's, for mendex-make --check its report's) turns them into what the user
// reads, and the exit status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/integers.h"
#include "session/patch_session.h"

namespace mendex {

// The process exit status of a run.
enum ExitStatus : int {
  kExitComplete = 0,        // "Patch sequence complete."
  kExitTerminated = 1,      // "Program terminated." without an error number
  kExitPatchDataError = 2,  // "Patch data error": the program's codes and platform failures
  kExitUsage = 2,           // a command line that cannot be read; nothing was done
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

// What a block did to one file that took part in it.
struct FileOutcome {
  enum class Kind {
    kWritten,         // its new bytes were written
    kFinished,        // it held this block cut short by an earlier run, now written whole
    kAlreadyPresent,  // every compared new byte was there, and the block reports that
    kOnlyChecked,     // the block writes nothing: its old bytes were checked
    kNothingToWrite,  // every new byte is AnyByte
    kRefused,         // its old bytes differ: not the expected build
    kFailed,          // a failure of the system, which ends the run
    // Passed over: the P line selects it, but the block reaches no file under its name.
    kNotPresent,  // the X line found it missing, and the user went on without it
    kNotListed,   // the X line does not list it (there may be no X line)
  };
  std::string name;
  Int32 offset = 0;
  Kind kind = Kind::kWritten;
  // Of a refused file that holds what the block cut short would: the record of an interrupted
  // run of some other patch file names it, which finishes nothing here.
  enum class CutBy {
    kNoOtherRun,
    kAnotherPatchFile,
    kThisPatchFileChanged,  // of this patch file as it was before it was changed
  };
  CutBy cut_by = CutBy::kNoOtherRun;
};

// The files of one block, in the order they took part: a P line selects two at most. Held in
// place, for a block's outcome costs no allocation however many blocks a run applies.
class FileOutcomes {
 public:
  static constexpr std::size_t kMost = 2;

  FileOutcomes() = default;
  FileOutcomes(std::initializer_list<FileOutcome> files) {
    for (const FileOutcome& file : files) push_back(file);
  }

  void push_back(FileOutcome file) {
    if (size_ == kMost) throw std::length_error("a block has two files at most");
    files_[size_++] = std::move(file);
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const FileOutcome& operator[](std::size_t index) const { return files_[index]; }
  const FileOutcome& back() const { return files_[size_ - 1]; }
  const FileOutcome* begin() const { return files_.data(); }
  const FileOutcome* end() const { return files_.data() + size_; }

 private:
  std::array<FileOutcome, kMost> files_;
  std::size_t size_ = 0;
};

// Whether `kind` is one of a file the block passed over, reaching no file under its name.
inline bool IsPassedOver(FileOutcome::Kind kind) {
  return kind == FileOutcome::Kind::kNotPresent || kind == FileOutcome::Kind::kNotListed;
}

// What a block did, file by file in the order the P line selects them: those it passed over
// among them, where it reached no file under their name.
struct BlockOutcome {
  Int32 line = 0;   // its S line
  Int16 bytes = 0;  // its new bytes, or where it has none its old ones
  FileOutcomes files;
};

// Why a run ends early without an error number.
enum class Refusal {
  kPatchFileMissing,     // the patch file is missing or empty
  kVersionMismatch,      // a V line names another version (`text`: its operand)
  kAnsweredNo,           // the user answered N
  kNoTargetPresent,      // none of the X line's files is present
  kSignatureMissing,     // `file` does not hold the signature
  kNotTheExpectedBuild,  // `file` holds other old bytes than the block expects
};

// An old byte of a block that the file does not hold: where, what the M line gives, and what
// the file holds there.
struct ByteDifference {
  std::int64_t offset = 0;  // in the file
  Int16 expected = 0;
  int held = 0;
};

// How a run ends, when it ends before it completes.
struct RunEnd {
  // kPastTheEnd: a block reaches past the end of `file` (number 62, as reading there fails).
  enum class Kind { kRefusal, kPatchDataError, kPlatformFailure, kPastTheEnd };
  Kind kind = Kind::kRefusal;
  Refusal refusal = Refusal::kAnsweredNo;  // of a refusal
  int number = 0;                          // the patch data error's code, the failure's number
  // The patch file's line it ends at, 0 before any: a block's S line; for a signature a file
  // lacks, the first F line that gave it, whose values the file does not hold.
  Int32 line = 0;
  std::string file;  // the file it concerns, where there is one
  // A V line's operand; the line of error 2001, as it is shown; a failure's cause in words.
  std::string text;
  // Of a signature a file lacks: the F lines that gave it, the first and the last.
  Int32 first_signature_line = 0;
  Int32 last_signature_line = 0;
  // What a block declares and what its lines give, for the errors 2003 to 2005 and 2014.
  std::int64_t declared = 0;
  std::int64_t given = 0;
  // For error 2001: the part of the line that is missing.
  std::string missing_part;
  // Of a block refused as not the expected build: the old bytes that differ, the first
  // kMostDifferences of them, and how many there are.
  std::vector<ByteDifference> differences;
  int difference_count = 0;
  // The block the run ended in, with what it did to each file so far.
  std::optional<BlockOutcome> block;

  ExitStatus exit_status() const {
    return kind == Kind::kRefusal ? kExitTerminated : kExitPatchDataError;
  }
};

// Carries a run's end up to whoever presents it; thrown by the directives and the engine, and
// by the run's entry for a failure of the system.
struct RunEnded {
  RunEnd end;
};

[[noreturn]] inline void EndRun(RunEnd end) { throw RunEnded{std::move(end)}; }

// Ends the run with `refusal`, at the line being handled.
[[noreturn]] void Refuse(const PatchSession& session, Refusal refusal, std::string file = {},
                         std::string text = {});

// The end of the run by patch data error `code`, at the line being handled (for 2001, with the
// line shown), or, for the errors found when a block is applied, at the block's S line, with
// the counts that differ.
RunEnd PatchDataErrorEnd(const PatchSession& session, Int16 code);
[[noreturn]] void RaisePatchDataError(const PatchSession& session, Int16 code);
// Error 2001 at the line being handled: `part` is what the line lacks ("the ':' after the
// offset").
[[noreturn]] void RaiseMissingPart(const PatchSession& session, std::string part);

// The differences a refusal tells one by one; the rest are counted.
inline constexpr int kMostDifferences = 8;

}  // namespace mendex
