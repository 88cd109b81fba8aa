// The start of a run, for mendex and its check alike: the banner, the choice of the patch file
// and its existence test.
#pragma once

#include <string_view>

#include "driver/run_loop.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {

// Sets ProgramVersion and has `presenter` show the banner; sets PatchFileTyped from the
// command tail less its leading blanks, or from the presenter's question when that is empty,
// and PatchFileName, the same upper-cased, which the transcript shows. The file opened is the
// one of the name as typed (another letter case only where no file has that one). A patch
// file that is missing or empty is refused, and the test leaves no file of its name behind:
// that ends the run. On success the patch file is still open as kPatchFile, for the patch
// sequence to read.
void StartUp(PatchSession& session, RunFiles& files, RunPresenter& presenter,
             std::string_view command_tail);

}  // namespace mendex
