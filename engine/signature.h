// The check that a target EXE file is the build the patch data was written for: it holds the
// signature.
#pragma once

#include <string>

#include "io/file_table.h"
#include "session/patch_session.h"

namespace mendex {

// Searches the whole open binary file `number` for SearchText, which must not be empty, and
// returns when it is found. Otherwise the run ends: `display_name` is refused as not holding
// the signature. The file is only read, one overlapping chunk of about 32700 bytes at a time.
void VerifySignature(const PatchSession& session, FileTable& files, FileNumber number,
                     const std::string& display_name);

}  // namespace mendex
