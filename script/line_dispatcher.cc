#include "script/line_dispatcher.h"

#include <string>

#include "diagnostics/outcome.h"
#include "engine/apply_block.h"
#include "engine/number_reader.h"
#include "platform/code_page.h"
#include "script/directives.h"

namespace mendex {
namespace {

using namespace std::string_view_literals;

bool BlockIsPending(const PatchSession& session) { return session.PendingBlock.Pending; }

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

namespace {

// Runs the directive of the line's kind, whose operand is `operand`.
LineOutcome::Kind RunDirective(PatchSession& session, RunFiles& files, char selector,
                               std::string_view operand) {
  using Kind = LineOutcome::Kind;
  switch (selector) {
    case '\'':
      return Kind::kComment;
    case 'V':
      RunVersionLine(session, operand);
      break;
    case 'C':
      return Kind::kVersionsToAsk;
    case 'F':
      RunSignatureLine(session, operand);
      break;
    case 'X':
      return RunTargetListLine(session, files, operand) ? Kind::kNothing : Kind::kTargetsToAsk;
    case 'P':
      RunFileSelectionLine(session, files, operand);
      break;
    case 'S':
      RunBlockStartLine(session, operand);
      break;
    case 'M':
      RunMatchLine(session, operand);
      break;
    case 'D':
      RunDataLine(session, operand);
      break;
    default:
      if (!IsDecimalDigit(selector)) return Kind::kPassedOver;  // any other first character
      RunContinuationLine(session);
      break;
  }
  return Kind::kNothing;
}

}  // namespace

void PrepareLine(PatchSession& session) {
  if (session.CurrentLine.empty()) return;
  if (!KeepsItsCase(UpperCasedChar(session.CurrentLine[0]))) {
    for (char& c : session.CurrentLine) c = UpperCasedChar(c);
  }
}

std::optional<BlockOutcome> SettlePendingBlock(PatchSession& session, RunFiles& files,
                                               PendingBlockRule rule) {
  if (session.CurrentLine.empty()) return std::nullopt;
  switch (rule) {
    case PendingBlockRule::kApplies:
      if (BlockIsPending(session)) return ApplyPendingBlock(session, files);
      break;
    case PendingBlockRule::kRefuses:
      if (BlockIsPending(session)) RaisePatchDataError(session, kDeclarationInsideBlock);
      break;
    case PendingBlockRule::kRequires:
      if (!BlockIsPending(session)) {
        RaisePatchDataError(session, ErrorOutsideBlock(UpperCasedChar(session.CurrentLine[0])));
      }
      break;
    case PendingBlockRule::kKeeps:
      break;
  }
  return std::nullopt;
}

LineOutcome RunLineDirective(PatchSession& session, RunFiles& files) {
  LineOutcome outcome;
  if (session.CurrentLine.empty() || session.CurrentLine == "END"sv) return outcome;
  // The directives leave CurrentLine as it is while they look at their operand.
  const std::string_view operand = std::string_view(session.CurrentLine).substr(1);
  outcome.kind = RunDirective(session, files, UpperCasedChar(session.CurrentLine[0]), operand);
  if (outcome.kind == LineOutcome::Kind::kComment ||
      outcome.kind == LineOutcome::Kind::kVersionsToAsk) {
    outcome.text = std::string(operand);
  } else if (outcome.kind == LineOutcome::Kind::kPassedOver) {
    outcome.text = session.CurrentLine.substr(0, 1);
  }
  return outcome;
}

LineOutcome LineDispatcher(PatchSession& session, RunFiles& files) {
  PrepareLine(session);
  std::optional<BlockOutcome> applied =
      SettlePendingBlock(session, files, PendingBlockRuleOf(session.CurrentLine));
  LineOutcome outcome = RunLineDirective(session, files);
  outcome.applied = std::move(applied);
  return outcome;
}

}  // namespace mendex
