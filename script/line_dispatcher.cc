#include "script/line_dispatcher.h"

#include <string>

#include "diagnostics/termination.h"
#include "engine/apply_block.h"
#include "platform/code_page.h"
#include "script/directives.h"

namespace mendex {
namespace {

using namespace std::string_view_literals;

bool BlockIsPending(const PatchSession& session) { return session.PendingCommand == "S"sv; }

void ApplyPendingBlockIfAny(PatchSession& session, Platform& platform) {
  if (BlockIsPending(session)) ApplyPendingBlock(session, platform);
}

void RefuseIfBlockPending(const PatchSession& session, Platform& platform) {
  if (BlockIsPending(session)) PatchDataError(session, platform, kDeclarationInsideBlock);
}

void RequireBlockPending(const PatchSession& session, Platform& platform, Int16 code) {
  if (!BlockIsPending(session)) PatchDataError(session, platform, code);
}

}  // namespace

void LineDispatcher(PatchSession& session, Platform& platform) {
  if (session.CurrentLine.empty()) return;
  char selector = session.CurrentLine[0];
  if (selector != '\'') {
    for (char& c : session.CurrentLine) c = UpperCasedChar(c);
    selector = session.CurrentLine[0];
  }
  if (session.CurrentLine == "END"sv) {
    ApplyPendingBlockIfAny(session, platform);
    return;
  }
  // The directives leave CurrentLine as it is while they look at their operand.
  const std::string_view operand = std::string_view(session.CurrentLine).substr(1);

  switch (selector) {
    case '\'':
      ApplyPendingBlockIfAny(session, platform);
      platform.console.Print(operand, Console::Source::kPatchFile);
      platform.console.EndLine();
      break;
    case 'V':
      ApplyPendingBlockIfAny(session, platform);
      RunVersionLine(session, platform, operand);
      break;
    case 'C':
      ApplyPendingBlockIfAny(session, platform);
      RunCompatibilityLine(platform, operand);
      break;
    case 'F':
      RefuseIfBlockPending(session, platform);
      RunSignatureLine(session, platform, operand);
      break;
    case 'X':
      RefuseIfBlockPending(session, platform);
      RunTargetListLine(session, platform, operand);
      break;
    case 'P':
      ApplyPendingBlockIfAny(session, platform);
      RunFileSelectionLine(session, platform, operand);
      break;
    case 'S':
      ApplyPendingBlockIfAny(session, platform);
      RunBlockStartLine(session, platform, operand);
      break;
    case 'M':
      RequireBlockPending(session, platform, kMatchLineOutsideBlock);
      RunMatchLine(session, platform, operand);
      break;
    case 'D':
      RequireBlockPending(session, platform, kDataLineOutsideBlock);
      RunDataLine(session, operand);
      break;
    // clang-format off
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      // clang-format on
      RequireBlockPending(session, platform, kContinuationOutsideBlock);
      RunContinuationLine(session, platform);
      break;
    default:
      break;  // any other first character: the line is ignored
  }
}

}  // namespace mendex
