#include "engine/byte_list.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/number_reader.h"
#include "platform/failure.h"

namespace mendex {
namespace {

// Where the values of a byte list go: the list DataKind names, looked up once per list.
class Destination {
 public:
  explicit Destination(PatchSession& session) {
    switch (session.DataKind.letter()) {
      case 'M':
        Into(session.MatchBytes, session.MatchCount, session.MatchBytesParsed);
        break;
      case 'D':
        Into(session.DataBytes, session.DataCount, session.DataBytesParsed);
        break;
      case 'F':
        signature_ = &session.SearchText;
        break;
      default:
        break;  // no list: the values are dropped
    }
  }

  void Deliver(Int16 value) {
    if (parsed_ != nullptr) {
      if (*parsed_ < count_) elements_[*parsed_] = value;  // those beyond are only counted
      *parsed_ = FitInt16(*parsed_ + 1);
    } else if (signature_ != nullptr) {
      if (value < 0 || value > 255) Fail(kInvalidArgument);
      *signature_ += static_cast<char>(value);
    }
  }

 private:
  // A list declared with `count` elements, `parsed` of them delivered so far.
  void Into(BoundedList<Int16>& list, Int16 count, Int16& parsed) {
    elements_ = list.begin();
    count_ = std::min(count, list.UpperBound());  // its M or D line declared it with the count
    parsed_ = &parsed;
  }

  Int16* elements_ = nullptr;
  Int16 count_ = 0;
  Int16* parsed_ = nullptr;
  std::string* signature_ = nullptr;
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
    const std::string_view rest(list.data() + item, list.size() - item);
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
