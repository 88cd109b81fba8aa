// The directive handlers that the line dispatcher runs. Each gets the operand: the upper-cased
// line without its first character, nothing trimmed. The dispatcher has already settled the
// pending block as the line's kind demands. Every handler may end the run: with a patch data
// error, a platform failure, or a refusal it reports itself.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "session/patch_session.h"

namespace mendex {

// V: the patch program version the patch file requires. Ends the run when it is another.
void RunVersionLine(const PatchSession& session, Platform& platform, std::string_view operand);
// C: the compiler versions the patch file is meant for; the user confirms, or ends the run.
void RunCompatibilityLine(Platform& platform, std::string_view operand);
// F: appends to the signature that every present target file must contain.
void RunSignatureLine(PatchSession& session, Platform& platform, std::string_view operand);
// X: the target files; their presence and signature are checked, and the user asked when some
// are missing. Ends the run when none is present or one fails its signature.
void RunTargetListLine(PatchSession& session, Platform& platform, std::string_view operand);
// P: selects the one or two target files that the following blocks change.
void RunFileSelectionLine(PatchSession& session, Platform& platform, std::string_view operand);
// S: opens a patch block.
void RunBlockStartLine(PatchSession& session, Platform& platform, std::string_view operand);
// M: the block's expected old bytes.
void RunMatchLine(PatchSession& session, Platform& platform, std::string_view operand);
// D: the block's new bytes.
void RunDataLine(PatchSession& session, std::string_view operand);
// A line that starts with a digit: more values for the block's last M or D list.
void RunContinuationLine(PatchSession& session, Platform& platform);

}  // namespace mendex
