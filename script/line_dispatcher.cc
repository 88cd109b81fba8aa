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
bool KeepsItsCase(LineKind kind) { return kind == LineKind::kComment || IsBlockLine(kind); }

// The error of a line that needs a pending block and finds none.
Int16 ErrorOutsideBlock(LineKind kind) {
  if (kind == LineKind::kMatch) return kMatchLineOutsideBlock;
  if (kind == LineKind::kData) return kDataLineOutsideBlock;
  return kContinuationOutsideBlock;
}

}  // namespace

LineKind LineKindOf(std::string_view line) {
  if (line.empty()) return LineKind::kEmpty;
  const char selector = UpperCasedChar(line[0]);
  if (IsDecimalDigit(selector)) return LineKind::kContinuation;
  switch (selector) {
    case '\'':
      return LineKind::kComment;
    case 'V':
      return LineKind::kVersion;
    case 'C':
      return LineKind::kCompilerVersions;
    case 'F':
      return LineKind::kSignature;
    case 'X':
      return LineKind::kTargetList;
    case 'P':
      return LineKind::kFileSelection;
    case 'S':
      return LineKind::kBlockStart;
    case 'M':
      return LineKind::kMatch;
    case 'D':
      return LineKind::kData;
    default:
      return line.size() == 3 && UpperCased(line) == "END" ? LineKind::kEnd : LineKind::kUnknown;
  }
}

bool IsBlockLine(LineKind kind) {
  return kind == LineKind::kBlockStart || kind == LineKind::kMatch || kind == LineKind::kData ||
         kind == LineKind::kContinuation;
}

PendingBlockRule PendingBlockRuleOf(LineKind kind) {
  switch (kind) {
    case LineKind::kComment:
    case LineKind::kVersion:
    case LineKind::kCompilerVersions:
    case LineKind::kFileSelection:
    case LineKind::kBlockStart:
    case LineKind::kEnd:
      return PendingBlockRule::kApplies;
    case LineKind::kSignature:
    case LineKind::kTargetList:
      return PendingBlockRule::kRefuses;
    case LineKind::kMatch:
    case LineKind::kData:
    case LineKind::kContinuation:
      return PendingBlockRule::kRequires;
    case LineKind::kEmpty:
    case LineKind::kUnknown:
      break;
  }
  return PendingBlockRule::kKeeps;
}

namespace {

// Runs the directive of the line's kind, whose operand is `operand`.
LineOutcome::Kind RunDirective(PatchSession& session, RunFiles& files, LineKind kind,
                               std::string_view operand) {
  using Kind = LineOutcome::Kind;
  switch (kind) {
    case LineKind::kComment:
      return Kind::kComment;
    case LineKind::kVersion:
      RunVersionLine(session, operand);
      break;
    case LineKind::kCompilerVersions:
      return Kind::kVersionsToAsk;
    case LineKind::kSignature:
      RunSignatureLine(session, operand);
      break;
    case LineKind::kTargetList:
      return RunTargetListLine(session, files, operand) ? Kind::kNothing : Kind::kTargetsToAsk;
    case LineKind::kFileSelection:
      RunFileSelectionLine(session, files, operand);
      return Kind::kFilesSelected;
    case LineKind::kBlockStart:
      RunBlockStartLine(session, operand);
      break;
    case LineKind::kMatch:
      RunMatchLine(session, operand);
      break;
    case LineKind::kData:
      RunDataLine(session, operand);
      break;
    case LineKind::kContinuation:
      RunContinuationLine(session);
      break;
    case LineKind::kUnknown:
      return Kind::kPassedOver;
    case LineKind::kEmpty:
    case LineKind::kEnd:
      break;
  }
  return Kind::kNothing;
}

}  // namespace

void PrepareLine(PatchSession& session, LineKind kind) {
  if (kind == LineKind::kEmpty || KeepsItsCase(kind)) return;
  for (char& c : session.CurrentLine) c = UpperCasedChar(c);
}

std::optional<BlockOutcome> SettlePendingBlock(PatchSession& session, RunFiles& files,
                                               LineKind kind) {
  switch (PendingBlockRuleOf(kind)) {
    case PendingBlockRule::kApplies:
      if (BlockIsPending(session)) return ApplyPendingBlock(session, files);
      break;
    case PendingBlockRule::kRefuses:
      if (BlockIsPending(session)) RaisePatchDataError(session, kDeclarationInsideBlock);
      break;
    case PendingBlockRule::kRequires:
      if (!BlockIsPending(session)) RaisePatchDataError(session, ErrorOutsideBlock(kind));
      break;
    case PendingBlockRule::kKeeps:
      break;
  }
  return std::nullopt;
}

LineOutcome RunLineDirective(PatchSession& session, RunFiles& files, LineKind kind) {
  LineOutcome outcome;
  if (kind == LineKind::kEmpty || kind == LineKind::kEnd) return outcome;
  // The directives leave CurrentLine as it is while they look at their operand.
  const std::string_view operand = std::string_view(session.CurrentLine).substr(1);
  outcome.kind = RunDirective(session, files, kind, operand);
  if (outcome.kind == LineOutcome::Kind::kComment ||
      outcome.kind == LineOutcome::Kind::kVersionsToAsk) {
    outcome.text = std::string(operand);
  } else if (outcome.kind == LineOutcome::Kind::kPassedOver) {
    outcome.text = session.CurrentLine.substr(0, 1);
  }
  return outcome;
}

}  // namespace mendex
