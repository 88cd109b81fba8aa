// The two checks that a target EXE file is the build the patch data was written for.
#pragma once

#include <string>

#include "driver/patch_session.h"
#include "platform/platform.h"

namespace mendex {

// Searches the whole open binary file `file_number` for SearchText, which must not be empty.
// Returns when it is found; otherwise reports that the file named `display_name` does not
// appear to be the right version and ends the run. The file is only read, one overlapping
// chunk of about 32700 bytes at a time.
void VerifySignature(PatchSession& session, Platform& platform, int file_number,
                     const std::string& display_name);

// Called for an old byte that differs from the block's expected one: when MatchRequired is 1,
// reports that the file named `display_name` is not the right version and ends the run;
// otherwise returns without a word.
void ReportWrongFile(const PatchSession& session, Platform& platform,
                     const std::string& display_name);

}  // namespace mendex
