// Classifies each line of the patch file by its first character and runs its directive.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "session/patch_session.h"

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

// Handles CurrentLine: ignores an empty line, upper-cases every line but a comment and the
// lines of a block (S, M, D and continuations), settles a pending block as the line's kind
// demands, and runs the directive of the line's kind. May end the run, as any directive or the
// block it applies may.
void LineDispatcher(PatchSession& session, Platform& platform);

}  // namespace mendex
