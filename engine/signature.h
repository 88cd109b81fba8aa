// The two checks that a target EXE file is the build the patch data was written for.
#pragma once

#include <string>

#include "platform/platform.h"
#include "session/patch_session.h"

namespace mendex {

// Searches the whole open binary file `file_number` for SearchText, which must not be empty.
// Returns when it is found. May end the run: otherwise it reports that the file named
// `display_name` does not appear to be the right version and ends the run. The file is only read,
// one overlapping chunk of about 32700 bytes at a time.
void VerifySignature(PatchSession& session, Platform& platform, FileNumber file_number,
                     const std::string& display_name);

// Called for an old byte that differs from the block's expected one. May end the run: when
// MatchRequired is 1, it reports that the file named `display_name` is not the right version
// and ends the run; otherwise it returns without a word.
void ReportWrongFile(const PatchSession& session, Platform& platform,
                     const std::string& display_name);

}  // namespace mendex
