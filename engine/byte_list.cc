#include "engine/byte_list.h"

#include <algorithm>
#include <optional>

#include "engine/number_reader.h"
#include "platform/failure.h"

namespace mendex {
namespace {

void Store(BoundedList<Int16>& list, Int16 count, Int16& parsed, Int16 value) {
  parsed = FitInt16(parsed + 1);
  if (parsed <= count) list.At(parsed) = value;  // values beyond the count are only counted
}

// Where the values of a byte list go: the list DataKind names, looked up once per list.
class Destination {
 public:
  explicit Destination(PatchSession& session) : session_(session) {
    if (session.DataKind.size() == 1) kind_ = session.DataKind[0];
  }

  void Deliver(Int16 value) {
    switch (kind_) {
      case 'M':
        Store(session_.MatchBytes, session_.MatchCount, session_.MatchBytesParsed, value);
        break;
      case 'D':
        Store(session_.DataBytes, session_.DataCount, session_.DataBytesParsed, value);
        break;
      case 'F':
        if (value < 0 || value > 255) Fail(kInvalidArgument);
        session_.SearchText += static_cast<char>(value);
        break;
      default:
        break;  // no list: the value is dropped
    }
  }

 private:
  PatchSession& session_;
  char kind_ = 0;
};

}  // namespace

void ParseByteList(PatchSession& session, std::string_view list) {
  // The rest of the list holds a decimal digit as long as it reaches the list's last one.
  const auto last_digit = std::find_if(list.rbegin(), list.rend(), IsDecimalDigit);
  const std::size_t digits_end = static_cast<std::size_t>(list.rend() - last_digit);
  Destination destination(session);
  for (std::size_t item = 0;;) {
    // Nearly every item is digits alone, read straight from the list; any other form goes to
    // the general number reader, which gives the same value for the plain ones too.
    const std::string_view rest = list.substr(item);
    std::size_t length;
    if (const std::optional<PlainNumber> plain = ReadPlainNumber(rest, ',')) {
      destination.Deliver(FitInt16(plain->value));
      length = plain->length;
    } else {
      length = std::min(rest.find(','), rest.size());
      destination.Deliver(ReadNumber<Int16>(rest.substr(0, length)));
    }
    item += length;
    if (item == list.size()) return;
    ++item;
    if (item >= digits_end) return;  // the rest has no digit
  }
}

}  // namespace mendex
