// The patch sequence: every line of the patch file through the dispatcher, then the report.
#pragma once

#include "driver/patch_session.h"
#include "platform/platform.h"

namespace mendex {

// Reads the patch file PatchFileName line by line up to its END line or its end, applies a
// block still pending at the end, and reports the sequence complete with all files closed.
void RunPatchSequence(PatchSession& session, Platform& platform);

}  // namespace mendex
