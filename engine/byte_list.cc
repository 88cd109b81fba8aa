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

std::optional<PlainItem> ReadPlainItem(std::string_view list, std::size_t item) {
  // Five digits at most: a sixth could only make a value that does not fit, or one of leading
  // zeros, which the general reader reads as well.
  constexpr std::size_t kMostDigits = 5;
  int value = 0;
  std::size_t next = item;
  for (; next < list.size() && IsDecimalDigit(list[next]); ++next) {
    if (next - item == kMostDigits) return std::nullopt;
    value = value * 10 + (list[next] - '0');
  }
  if (next == item || (next < list.size() && list[next] != ',')) return std::nullopt;
  return PlainItem{FitInt16(value), next};
}

void ParseByteList(PatchSession& session, std::string_view list) {
  // The rest of the list holds a decimal digit as long as it reaches the list's last one.
  const auto last_digit = std::find_if(list.rbegin(), list.rend(), IsDecimalDigit);
  const std::size_t digits_end = static_cast<std::size_t>(list.rend() - last_digit);
  Destination destination(session);
  for (std::size_t item = 0;;) {
    // Nearly every item is digits alone, read straight from the list; any other form goes to
    // the general number reader, which gives the same value for the plain ones too.
    std::size_t end;
    if (const std::optional<PlainItem> plain = ReadPlainItem(list, item)) {
      destination.Deliver(plain->value);
      end = plain->end;
    } else {
      end = std::min(list.find(',', item), list.size());
      destination.Deliver(ReadNumber<Int16>(list.substr(item, end - item)));
    }
    if (end == list.size()) return;
    item = end + 1;
    if (item >= digits_end) return;  // the rest has no digit
  }
}

}  // namespace mendex
