#include "engine/byte_list.h"

#include <algorithm>

#include "engine/number_reader.h"
#include "platform/failure.h"

namespace mendex {
namespace {

void Store(BoundedList<Int16>& list, Int16 count, Int16& parsed, Int16 value) {
  parsed = FitInt16(parsed + 1);
  if (parsed <= count) list.At(parsed) = value;  // values beyond the count are only counted
}

void Deliver(PatchSession& session, Int16 value) {
  if (session.DataKind == "M") {
    Store(session.MatchBytes, session.MatchCount, session.MatchBytesParsed, value);
  } else if (session.DataKind == "D") {
    Store(session.DataBytes, session.DataCount, session.DataBytesParsed, value);
  } else if (session.DataKind == "F") {
    if (value < 0 || value > 255) Fail(kInvalidArgument);
    session.SearchText += static_cast<char>(value);
  }
}

}  // namespace

void ParseByteList(PatchSession& session, std::string_view list) {
  std::string_view rest = list;
  for (;;) {
    const std::size_t comma = rest.find(',');
    Deliver(session, ReadNumber<Int16>(rest.substr(0, comma)));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (std::none_of(rest.begin(), rest.end(), IsDecimalDigit)) return;
  }
}

}  // namespace mendex
