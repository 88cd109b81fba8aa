// The patch sequence: every line of the patch file through the dispatcher, then the report.
#pragma once

#include "platform/platform.h"
#include "session/patch_session.h"

namespace mendex {

// Reads the patch file PatchFileName line by line up to its END line or its end, applies a
// block still pending at the end, and reports the sequence complete with all files closed.
// May end the run early, as any line of the patch file may.
void RunPatchSequence(PatchSession& session, Platform& platform);

}  // namespace mendex
