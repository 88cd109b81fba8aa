// The start of a run: the banner, the choice of the patch file and its existence test.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "session/patch_session.h"

namespace mendex {

// Sets ProgramVersion, clears the screen, prints the banner and sets PatchFileName, upper-cased,
// from the command tail less its leading blanks, or asks for it when that is empty. A patch
// file that is missing or empty is refused, and the test leaves no file of its name behind:
// that ends the run. On success the patch file is still open as file 1.
void StartUp(PatchSession& session, Platform& platform, std::string_view command_tail);

// Asks for the patch file name until one is typed, advises putting it on the command line, and
// returns it exactly as typed. Ends the run (failure 62) when the input ends first.
std::string AskPatchFileName(Platform& platform);

}  // namespace mendex
