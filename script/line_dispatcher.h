// Classifies each line of the patch file by its first character and runs its directive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/outcome.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {

// What a line does to a pending block before its own work, by its kind.
enum class PendingBlockRule {
  kKeeps,     // empty and ignored lines: the block stays pending
  kApplies,   // END, comment, V, C, P and S lines: the block is applied first
  kRefuses,   // F and X lines: error 2012 while a block is pending
  kRequires,  // M, D and continuation lines: error 2008, 2009 or 2010 while none is
};

// The rule for `line` as read (before it is upper-cased).
PendingBlockRule PendingBlockRuleOf(std::string_view line);

// What handling a line did, for the run to show and, where the line asks, to ask the user.
struct LineOutcome {
  enum class Kind {
    kNothing,        // nothing to show or ask
    kComment,        // `text` is to be shown on a line of its own
    kVersionsToAsk,  // a C line: `text` names the versions, and the user confirms them
    kTargetsToAsk,   // an X line found only some of its files: the user decides
    kPassedOver,     // a line of no kind mendex knows, passed over: `text` is its first character
  };
  std::optional<BlockOutcome> applied;  // the block the line closed, applied before its work
  Kind kind = Kind::kNothing;
  std::string text;
};

// Handles CurrentLine: ignores an empty line, upper-cases every line but a comment and the
// lines of a block (S, M, D and continuations), settles a pending block as the line's kind
// demands, and runs the directive of the line's kind. May end the run (RunEnded), as any
// directive or the block it applies may.
LineOutcome LineDispatcher(PatchSession& session, RunFiles& files);

// The same in its three steps, for a run that goes on after an end to check the rest: the
// line upper-cased as its kind demands; the pending block settled (applied, or the line
// refused); the line's own directive.
void PrepareLine(PatchSession& session);
// `rule` is PendingBlockRuleOf the line.
std::optional<BlockOutcome> SettlePendingBlock(PatchSession& session, RunFiles& files,
                                               PendingBlockRule rule);
LineOutcome RunLineDirective(PatchSession& session, RunFiles& files);

}  // namespace mendex
