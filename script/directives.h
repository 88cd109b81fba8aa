// The directive handlers that the line dispatcher runs. Each gets the operand: the line
// without its first character, nothing trimmed; the lines of a block keep the case they were
// typed in (their numbers read the same either way, and their checksum counts their letters
// upper-cased), every other line is upper-cased. The dispatcher has already settled the pending
// block as the line's kind demands. Every handler may end the run (RunEnded): with a patch data
// error, a refusal, or a failure of the system.
#pragma once

#include <string_view>

#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {

// V: the patch program version the patch file requires. Ends the run when it is another.
void RunVersionLine(const PatchSession& session, std::string_view operand);
// F: appends to the signature that every present target file must contain.
void RunSignatureLine(PatchSession& session, std::string_view operand);
// X: the target files; their presence and signature are checked. Ends the run when none is
// present or one fails its signature; true when all are present, false when some are missing
// (the user is then asked whether to go on).
bool RunTargetListLine(PatchSession& session, RunFiles& files, std::string_view operand);
// P: selects the one or two target files that the following blocks change.
void RunFileSelectionLine(PatchSession& session, RunFiles& files, std::string_view operand);
// S: opens a patch block.
void RunBlockStartLine(PatchSession& session, std::string_view operand);
// M: the block's expected old bytes.
void RunMatchLine(PatchSession& session, std::string_view operand);
// D: the block's new bytes.
void RunDataLine(PatchSession& session, std::string_view operand);
// A line that starts with a digit: more values for the block's last M or D list.
void RunContinuationLine(PatchSession& session);

}  // namespace mendex
