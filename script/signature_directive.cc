// The F line: the signature bytes that every present target file must contain.
#include <utility>

#include "diagnostics/outcome.h"
#include "engine/byte_list.h"
#include "engine/number_reader.h"
#include "script/directives.h"

namespace mendex {

void RunSignatureLine(PatchSession& session, std::string_view operand) {
  const std::size_t colon = operand.find(':');
  if (colon == std::string_view::npos) RaiseMissingPart(session, "the ':' after the length");
  // The length the whole signature has once this line's bytes are added.
  const Int16 length = ReadNumber<Int16>(operand.substr(0, colon));
  if (length == 0) RaiseMissingPart(session, "a length above 0");
  ParseByteList(operand.substr(colon + 1), SignatureIn(session.SearchText));
  if (session.FirstSignatureLine == 0) session.FirstSignatureLine = session.CurrentLineNumber;
  session.LastSignatureLine = session.CurrentLineNumber;
  if (static_cast<long long>(session.SearchText.size()) != length) {
    RunEnd end = PatchDataErrorEnd(session, kSignatureLengthMismatch);
    end.declared = length;
    end.given = static_cast<std::int64_t>(session.SearchText.size());
    EndRun(std::move(end));
  }
}

}  // namespace mendex
