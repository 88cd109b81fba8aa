// The F line: the signature bytes that every present target file must contain.
#include "diagnostics/termination.h"
#include "engine/byte_list.h"
#include "engine/number_reader.h"
#include "script/directives.h"

namespace mendex {

void RunSignatureLine(PatchSession& session, Platform& platform, std::string_view operand) {
  const std::size_t colon = operand.find(':');
  if (colon == std::string_view::npos) PatchDataError(session, platform, kMissingOperandPart);
  // The length the whole signature has once this line's bytes are added.
  const Int16 length = ReadNumber<Int16>(operand.substr(0, colon));
  if (length == 0) PatchDataError(session, platform, kMissingOperandPart);
  session.DataKind = "F";
  ParseByteList(session, operand.substr(colon + 1));
  if (static_cast<long long>(session.SearchText.size()) != length) {
    PatchDataError(session, platform, kSignatureLengthMismatch);
  }
}

}  // namespace mendex
