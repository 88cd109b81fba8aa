#include "script/line_dispatcher.h"

#include <string>

#include "diagnostics/termination.h"
#include "engine/apply_block.h"
#include "engine/number_reader.h"
#include "platform/code_page.h"
#include "script/directives.h"

namespace mendex {
namespace {

using namespace std::string_view_literals;

bool BlockIsPending(const PatchSession& session) { return session.PendingCommand == "S"sv; }

// Whether a line of this kind is left as it was typed. A comment is shown as it is. The lines
// of a block hold numbers, which read the same in either case, and their checksum counts their
// letters upper-cased: the lines that make up nearly all of a patch file need no upper-casing.
// Every other line is compared or shown upper-cased.
bool KeepsItsCase(char selector) {
  return selector == '\'' || selector == 'S' || selector == 'M' || selector == 'D' ||
         IsDecimalDigit(selector);
}

// The error of a line that needs a pending block and finds none.
Int16 ErrorOutsideBlock(char selector) {
  if (selector == 'M') return kMatchLineOutsideBlock;
  if (selector == 'D') return kDataLineOutsideBlock;
  return kContinuationOutsideBlock;
}

}  // namespace

PendingBlockRule PendingBlockRuleOf(std::string_view line) {
  if (line.empty()) return PendingBlockRule::kKeeps;
  const char selector = UpperCasedChar(line[0]);
  if (IsDecimalDigit(selector)) return PendingBlockRule::kRequires;
  switch (selector) {
    case '\'':
    case 'V':
    case 'C':
    case 'P':
    case 'S':
      return PendingBlockRule::kApplies;
    case 'F':
    case 'X':
      return PendingBlockRule::kRefuses;
    case 'M':
    case 'D':
      return PendingBlockRule::kRequires;
    default:  // END too applies the block; any other line is ignored
      return line.size() == 3 && UpperCased(line) == "END" ? PendingBlockRule::kApplies
                                                           : PendingBlockRule::kKeeps;
  }
}

void LineDispatcher(PatchSession& session, Platform& platform) {
  if (session.CurrentLine.empty()) return;
  const char selector = UpperCasedChar(session.CurrentLine[0]);
  if (!KeepsItsCase(selector)) {
    for (char& c : session.CurrentLine) c = UpperCasedChar(c);
  }

  switch (PendingBlockRuleOf(session.CurrentLine)) {
    case PendingBlockRule::kApplies:
      if (BlockIsPending(session)) ApplyPendingBlock(session, platform);
      break;
    case PendingBlockRule::kRefuses:
      if (BlockIsPending(session)) PatchDataError(session, platform, kDeclarationInsideBlock);
      break;
    case PendingBlockRule::kRequires:
      if (!BlockIsPending(session)) PatchDataError(session, platform, ErrorOutsideBlock(selector));
      break;
    case PendingBlockRule::kKeeps:
      break;
  }
  if (session.CurrentLine == "END"sv) return;  // the run loop ends the sequence

  // The directives leave CurrentLine as it is while they look at their operand.
  const std::string_view operand = std::string_view(session.CurrentLine).substr(1);
  switch (selector) {
    case '\'':
      platform.console.Print(operand, Console::Source::kOutside);
      platform.console.EndLine();
      break;
    case 'V':
      RunVersionLine(session, platform, operand);
      break;
    case 'C':
      RunCompatibilityLine(platform, operand);
      break;
    case 'F':
      RunSignatureLine(session, platform, operand);
      break;
    case 'X':
      RunTargetListLine(session, platform, operand);
      break;
    case 'P':
      RunFileSelectionLine(session, platform, operand);
      break;
    case 'S':
      RunBlockStartLine(session, platform, operand);
      break;
    case 'M':
      RunMatchLine(session, platform, operand);
      break;
    case 'D':
      RunDataLine(session, operand);
      break;
    // clang-format off
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      // clang-format on
      RunContinuationLine(session, platform);
      break;
    default:
      break;  // any other first character: the line is ignored
  }
}

}  // namespace mendex
