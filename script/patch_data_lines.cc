// The lines of a patch block: S opens it, M gives the expected old bytes, D the new ones, and
// lines that start with a digit continue the last M or D list. Nothing here touches a target
// file; the block is checked and written when the line after it closes it.
#include <optional>
#include <string>

#include "diagnostics/outcome.h"
#include "engine/byte_list.h"
#include "engine/checksum.h"
#include "engine/number_reader.h"
#include "platform/code_page.h"
#include "script/directives.h"

namespace mendex {
namespace {

// Splits `rest` at its first ":" into the field before it, which is returned, and the text
// after it, which is left in `rest`. A missing ":" is error 2001: the ":" after `field` is the
// part the line lacks.
std::string_view TakeField(const PatchSession& session, std::string_view& rest,
                           const char* field_name) {
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    RaiseMissingPart(session, std::string("the ':' after ") + field_name);
  }
  const std::string_view field = rest.substr(0, colon);
  rest.remove_prefix(colon + 1);
  return field;
}

// The plain number in the field before the first ":" of `rest`, which is then left after that
// ":"; nothing, and `rest` as it was, where the field holds anything else or no ":" follows.
std::optional<long long> TakePlainField(std::string_view& rest) {
  const std::optional<PlainNumber> plain = ReadPlainNumber(rest, ':');
  if (!plain || plain->length == rest.size()) return std::nullopt;
  rest.remove_prefix(plain->length + 1);
  return plain->value;
}

// The number in the field `field_name` before the first ":" of `rest`, which is left after
// that ":"; a missing ":" is error 2001. A plain number is read straight from the line.
template <typename Int>
Int TakeNumber(const PatchSession& session, std::string_view& rest, const char* field_name) {
  if (const std::optional<long long> plain = TakePlainField(rest)) return FitInto<Int>(*plain);
  return ReadNumber<Int>(TakeField(session, rest, field_name));
}

// Reads the offset field, the first of `rest`, into FirstOffset, and SecondOffset when two files
// are selected; `rest` is left after the field's ":".
void ReadOffsets(PatchSession& session, std::string_view& rest) {
  Block& block = session.PendingBlock;
  if (const std::optional<long long> plain = TakePlainField(rest)) {  // one offset, a plain one
    if (session.SelectedFileCount == 2) RaisePatchDataError(session, kOffsetCountMismatch);
    block.FirstOffset = FitInt32(*plain);
    return;
  }
  const std::string_view field = TakeField(session, rest, "the offset");
  const std::size_t comma = field.find(',');
  const bool two_offsets = comma != std::string_view::npos;
  if (two_offsets != (session.SelectedFileCount == 2)) {
    RaisePatchDataError(session, kOffsetCountMismatch);
  }
  if (two_offsets) {
    block.FirstOffset = ReadNumber<Int32>(field.substr(0, comma));
    block.SecondOffset = ReadNumber<Int32>(field.substr(comma + 1));
  } else {
    block.FirstOffset = ReadNumber<Int32>(field);
  }
}

// The checksum field, the rest of the S line: nearly always a "-" and digits, read straight
// from the line; any other form by the general reader, which reads those the same way.
Int16 ReadChecksumField(std::string_view field) {
  const bool negative = !field.empty() && field[0] == '-';
  if (const std::optional<PlainNumber> plain =
          ReadPlainNumber(field.substr(negative ? 1 : 0), ':')) {
    return FitInto<Int16>(negative ? -plain->value : plain->value);
  }
  return ReadNumber<Int16>(field);
}

// The S line less its checksum field, cut off its end as often as the line ends with it.
std::string_view ChecksumText(std::string_view line, std::string_view checksum_field) {
  while (!checksum_field.empty() && line.size() >= checksum_field.size() &&
         SameUpperCased(line.substr(line.size() - checksum_field.size()), checksum_field)) {
    line.remove_suffix(checksum_field.size());
  }
  return line;
}

}  // namespace

void RunBlockStartLine(PatchSession& session, std::string_view operand) {
  Block& block = session.PendingBlock;
  block.Pending = true;
  block.LineNumber = session.CurrentLineNumber;
  if (session.SelectedFileCount == 0) RaisePatchDataError(session, kNoFileSelected);
  if (operand.find(':') == std::string_view::npos)
    RaiseMissingPart(session, "the ':' after the offset");
  if (UpperCasedChar(operand[0]) == 'P') RaisePatchDataError(session, kOffsetFieldStartsWithP);
  if (!IsDecimalDigit(operand[0]))
    RaiseMissingPart(session, "the offset, in digits right after the S");

  std::string_view rest = operand;
  ReadOffsets(session, rest);
  block.DataCount = TakeNumber<Int16>(session, rest, "the count of new bytes");
  block.AlreadyPresentCode = TakeNumber<Int16>(session, rest, "the already-present code");
  const std::string_view checksum_field = rest;
  AddToChecksum(block, ChecksumText(session.CurrentLine, checksum_field));
  block.DeclaredChecksum = ReadChecksumField(checksum_field);
}

void RunMatchLine(PatchSession& session, std::string_view operand) {
  Block& block = session.PendingBlock;
  AddToChecksum(block, session.CurrentLine);
  std::string_view rest = operand;
  block.MatchCount = TakeNumber<Int16>(session, rest, "the count of old bytes");
  block.MatchRequired = TakeNumber<Int16>(session, rest, "the match flag");
  block.DataKind = ListKind::kMatch;
  block.MatchBytes.Allocate(block.MatchCount);
  ParseByteList(rest, ListOf(block));
}

void RunDataLine(PatchSession& session, std::string_view operand) {
  Block& block = session.PendingBlock;
  AddToChecksum(block, session.CurrentLine);
  block.DataKind = ListKind::kData;
  block.DataBytes.Allocate(block.DataCount);
  ParseByteList(operand, ListOf(block));
}

void RunContinuationLine(PatchSession& session) {
  Block& block = session.PendingBlock;
  if (block.DataKind == ListKind::kNone) RaisePatchDataError(session, kContinuationWithoutList);
  AddToChecksum(block, session.CurrentLine);
  ParseByteList(session.CurrentLine, ListOf(block));
}

}  // namespace mendex
