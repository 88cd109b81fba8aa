// The line dispatcher: classifies each line of the patch file by its first character, settles
// a pending block as the line's kind demands, and runs the line's directive. The run (the run
// loop) takes it in its three steps, so that a run that goes on after an end to check the rest
// can go on after any of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/outcome.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {

// What a line is, by its first character (either case) as it is read.
enum class LineKind {
  kEmpty,
  kComment,           // '
  kVersion,           // V
  kCompilerVersions,  // C
  kSignature,         // F
  kTargetList,        // X
  kFileSelection,     // P
  kBlockStart,        // S
  kMatch,             // M
  kData,              // D
  kContinuation,      // a decimal digit
  kEnd,               // END, alone
  kUnknown,           // any other: passed over
};
LineKind LineKindOf(std::string_view line);
// Whether a line of `kind` is one of a block's: its S line, its M and D lines and their
// continuations.
bool IsBlockLine(LineKind kind);

// What a line does to a pending block before its own work, by its kind.
enum class PendingBlockRule {
  kKeeps,     // empty and ignored lines: the block stays pending
  kApplies,   // END, comment, V, C, P and S lines: the block is applied first
  kRefuses,   // F and X lines: error 2012 while a block is pending
  kRequires,  // M, D and continuation lines: error 2008, 2009 or 2010 while none is
};

PendingBlockRule PendingBlockRuleOf(LineKind kind);

// What handling a line did, for the run to show and, where the line asks, to ask the user.
struct LineOutcome {
  enum class Kind {
    kNothing,        // nothing to show or ask
    kComment,        // `text` is to be shown on a line of its own
    kVersionsToAsk,  // a C line: `text` names the versions, and the user confirms them
    kTargetsToAsk,   // an X line found only some of its files: the user decides
    kPassedOver,     // a line of no kind mendex knows, passed over: `text` is its first character
    kFilesSelected,  // a P line selected its files
  };
  Kind kind = Kind::kNothing;
  std::string text;
};

// The three steps for CurrentLine, of `kind`; an empty line does nothing. Each may end the run
// (RunEnded), as any directive or the block it applies may.
//
// Upper-cases every line but a comment and the lines of a block (S, M, D and continuations).
void PrepareLine(PatchSession& session, LineKind kind);
// Settles the pending block as the line's kind demands: applied (what it did is returned), or
// the line refused.
std::optional<BlockOutcome> SettlePendingBlock(PatchSession& session, RunFiles& files,
                                               LineKind kind);
// Runs the directive of the line's kind.
LineOutcome RunLineDirective(PatchSession& session, RunFiles& files, LineKind kind);

}  // namespace mendex
