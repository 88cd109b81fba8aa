/*
 * Builds the values that say how a run ends and throws them through EndRun, without printing or
 * closing anything. Both Raise functions take their end from PatchDataErrorEnd, so the choice of
 * line and counts is made in one place.
 */
#include "diagnostics/outcome.h"

#include <utility>

#include "platform/code_page.h"

namespace mendex {

void Refuse(const PatchSession& session, Refusal refusal, std::string file, std::string text) {
  RunEnd end;
  end.kind = RunEnd::Kind::kRefusal;
  end.refusal = refusal;
  end.line = session.CurrentLineNumber;
  end.file = std::move(file);
  end.text = std::move(text);
  EndRun(std::move(end));
}

RunEnd PatchDataErrorEnd(const PatchSession& session, Int16 code) {
  RunEnd end;
  end.kind = RunEnd::Kind::kPatchDataError;
  end.number = code;
  const Block& block = session.PendingBlock;
  const bool of_the_block = code >= kNoBlockBytes && code <= kChecksumMismatch;
  end.line = of_the_block ? block.LineNumber : session.CurrentLineNumber;
  if (code == kMissingOperandPart) end.text = UpperCased(session.CurrentLine);
  // For other codes both counts stay 0 unless the caller fills them in.
  if (code == kMatchCountMismatch) {
    end.declared = block.MatchCount;
    end.given = block.MatchBytesParsed;
  } else if (code == kDataCountMismatch) {
    end.declared = block.DataCount;
    end.given = block.DataBytesParsed;
  }
  return end;
}

void RaisePatchDataError(const PatchSession& session, Int16 code) {
  EndRun(PatchDataErrorEnd(session, code));
}

void RaiseMissingPart(const PatchSession& session, std::string part) {
  RunEnd end = PatchDataErrorEnd(session, kMissingOperandPart);
  end.missing_part = std::move(part);
  EndRun(std::move(end));
}

}  // namespace mendex
