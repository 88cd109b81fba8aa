// Classifies each line of the patch file by its first character and runs its directive.
#pragma once

#include "platform/platform.h"
#include "session/patch_session.h"

namespace mendex {

// Handles CurrentLine: ignores an empty line, upper-cases every line but a comment, applies a
// pending block before the lines that close it, refuses lines that need or forbid a pending
// block, and runs the directive of the line's kind. May end the run, as any directive or the
// block it applies may.
void LineDispatcher(PatchSession& session, Platform& platform);

}  // namespace mendex
