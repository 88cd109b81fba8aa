// The one record of a patch run, shared by every routine of the program. It lives for the whole
// run and is owned by no routine; each member says which routines write it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/integers.h"
#include "platform/system.h"
#include "session/bounded_list.h"
#include "session/letter_text.h"
#include "session/run_record.h"

namespace mendex {

// This program's version: the banner shows it and a V line must name it exactly.
inline constexpr std::string_view kProgramVersion = "1.1";

// The value in MatchBytes or DataBytes that stands for any byte: never compared, never written.
inline constexpr Int16 kAnyByte = 256;

// The already-present code with which a block that is already in a file is reported and left.
inline constexpr Int16 kReportIfPresent = 217;

// What the command line asks of the run, beyond the patch file's name.
struct RunOptions {
  bool AnswerYes = false;  // every question is answered Y, as if typed
  bool Verbose = false;    // a line on standard error for each block and file
  bool Backup = false;     // each target is copied to NAME.orig before its first write
};

struct PatchSession {
  RunOptions Options;  // set once by the program's entry

  // The patch file and the line being handled.
  std::string ProgramVersion{kProgramVersion};  // set once by the start-up
  std::string PatchFileName;                    // upper-cased by the start-up
  std::string CurrentLine;      // read by the run loop, upper-cased by the dispatcher
  Int32 CurrentLineNumber = 0;  // the patch file's line, as an editor counts, it began on

  // The target side: the signature, the X line's list, and the P line's selection.
  std::string SearchText;  // appended to by F lines only
  Int16 TargetCount = 0;
  // The X line's names and presence flags (1: present and passed the signature check). The
  // first X line allocates and fills both; they are never released, so a second X line fails.
  BoundedList<std::string> TargetNames;
  BoundedList<Int16> TargetPresent;
  // Which file the X line checked under each present name; the P line opens only that file.
  BoundedList<FileIdentity> TargetIdentities;
  Int16 SelectedFileCount = 0;  // names on the last P line: 0, 1 or 2
  std::string FirstTargetName;
  Int16 FirstTargetPresent = 0;  // non-zero: the first target file is open
  std::string SecondTargetName;
  Int16 SecondTargetPresent = 0;  // non-zero: the second target file is open

  // The target files copied to NAME.orig in this run (with Options.Backup).
  std::vector<FileIdentity> BackedUpFiles;
  // The record of the run in the folder, which lets a later run finish a block this one was
  // cut in, and this one finish a block an earlier run was cut in; none where a run keeps none.
  RunRecord* Record = nullptr;

  // The pending patch block, cleared by ClearPendingBlock after every block.
  LetterText PendingCommand;  // "S" while a block is pending, otherwise empty
  Int32 BlockLineNumber = 0;  // the line of its S line
  Int32 FirstOffset = 0;
  Int32 SecondOffset = 0;
  Int16 DataCount = 0;
  Int16 AlreadyPresentCode = 0;
  Int16 DeclaredChecksum = 0;
  Int16 MatchCount = 0;
  Int16 MatchRequired = 0;  // 1: an old byte that differs ends the run
  LetterText DataKind;      // the list that byte lists feed: "F", "M", "D" or empty
  // The expected old bytes and the new bytes. The block's M line allocates MatchBytes and its D
  // line DataBytes, with the declared counts; the byte-list reader fills them; applying the
  // block releases them.
  BoundedList<Int16> MatchBytes;
  BoundedList<Int16> DataBytes;
  Int16 MatchBytesParsed = 0;  // values delivered so far, those beyond the count included
  Int16 DataBytesParsed = 0;
  Int32 ChecksumSum = 0;

  // Storage that applying a block reuses, so that a block allocates nothing once the first ones
  // have run: what each target held from its offset on, and the new bytes as they are written.
  std::string BlockBytesRead[2];
  std::string BlockBytesWritten;
};

// Puts every member of the pending block back to its start value and releases both byte lists.
// The target side and SearchText stay as they are.
void ClearPendingBlock(PatchSession& session);

}  // namespace mendex
