// The state of a patch run that lasts from one line of the patch file to the next: the line
// being handled, the signature, the X line's targets, the P line's selection and the pending
// block.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/integers.h"
#include "platform/system.h"
#include "session/bounded_list.h"

namespace mendex {

// This program's version: the banner shows it and a V line must name it exactly. It is the
// project's version, as the build gives it.
inline constexpr std::string_view kProgramVersion = MENDEX_VERSION;

// The value in MatchBytes or DataBytes that stands for any byte: never compared, never written.
inline constexpr Int16 kAnyByte = 256;

// The already-present code with which a block that is already in a file is reported and left.
inline constexpr Int16 kReportIfPresent = 217;

// What the command line asks of the run, beyond the patch file's name.
struct RunOptions {
  bool AnswerYes = false;     // every question is answered Y, as if typed
  bool Verbose = false;       // a line on standard error for each block and file
  bool Backup = false;        // each target is copied to NAME.orig before its first write
  bool DryRun = false;        // every change is held in memory and none is written
  bool AllOrNothing = false;  // changes are held until the run completes, and only then written
  // Words after the patch file's name that look like options: they are part of the name, and
  // where no file has it, the user is told to put them first.
  std::vector<std::string> WordsLikeOptions;
  // The folder the run went into, that of a patch file dropped onto the program from another
  // folder; told before the banner. Empty where the run is in the folder it was started in.
  std::string FolderOfDroppedFile;
};

// The byte list that the M, D and continuation lines of a block feed.
enum class ListKind { kNone, kMatch, kData };

// The pending patch block, as its S, M, D and continuation lines declare it. Clear keeps the
// room of its lists, so that a block allocates nothing once the first ones have run.
struct Block {
  bool Pending = false;    // an S line opened it, and no line has closed it yet
  Int32 LineNumber = 0;    // its S line's, as an editor counts
  Int32 FirstOffset = 0;   // in the first target file
  Int32 SecondOffset = 0;  // in the second, when the P line named two
  Int16 DataCount = 0;     // the new bytes the S line declares
  Int16 AlreadyPresentCode = 0;
  Int16 DeclaredChecksum = 0;
  Int16 MatchCount = 0;     // the old bytes the M line declares; 0 without an M line
  Int16 MatchRequired = 0;  // 1: an old byte that differs ends the run
  ListKind DataKind = ListKind::kNone;
  // The expected old bytes and the new ones: allocated by the M and D lines with the declared
  // counts and filled by the byte-list reader, which counts every value it delivers.
  BoundedList<Int16> MatchBytes;
  BoundedList<Int16> DataBytes;
  Int16 MatchBytesParsed = 0;  // values delivered so far, those beyond the count included
  Int16 DataBytesParsed = 0;
  Int32 ChecksumSum = 0;

  // Back to no block pending.
  void Clear();
};

// A name of the X line's list and what its probe found.
struct Target {
  std::string Name;       // with ".EXE" added to a name that has none
  bool Present = false;   // present, and it passed the signature check
  FileIdentity Identity;  // which file was checked under the name; the P line opens no other
};

struct PatchSession {
  RunOptions Options;  // set once by the program's entry

  // The patch file and the line being handled.
  std::string ProgramVersion{kProgramVersion};  // set once by the start-up
  std::string PatchFileName;                    // upper-cased by the start-up
  std::string PatchFileTyped;   // as the user gave it: what is opened, and what errors name
  std::string CurrentLine;      // read by the run loop, upper-cased by the dispatcher
  Int32 CurrentLineNumber = 0;  // the patch file's line, as an editor counts, it began on

  // The target side: the signature, the X line's list, and the P line's selection.
  std::string SearchText;  // appended to by F lines only
  // The F lines that gave SearchText, the first and the last: where a signature that a file
  // lacks is told.
  Int32 FirstSignatureLine = 0;
  Int32 LastSignatureLine = 0;
  // The first X line declares and fills it; it is never released, so a second X line fails.
  BoundedList<Target> Targets;
  Int16 SelectedFileCount = 0;  // names on the last P line: 0, 1 or 2
  std::string FirstTargetName;
  bool FirstTargetPresent = false;  // the first target file is open
  bool FirstTargetListed = false;   // the X line lists it (present or not)
  std::string SecondTargetName;
  bool SecondTargetPresent = false;  // the second target file is open
  bool SecondTargetListed = false;

  Block PendingBlock;

  // Storage that applying a block reuses, so that a block allocates nothing once the first ones
  // have run: what each target held from its offset on, and the new bytes as they are written.
  std::string BlockBytesRead[2];
  std::string BlockBytesWritten;

  // The number of names on the X line, 0 before it.
  Int16 TargetCount() const { return Targets.UpperBound(); }
};

}  // namespace mendex
