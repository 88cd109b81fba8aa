#include "engine/byte_list.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/number_reader.h"
#include "platform/failure.h"

namespace mendex {
namespace {

// Delivers the values of one byte list to its target. The count of values delivered is kept
// here and given back to the list when the list is done, or left off by a failure.
class Destination {
 public:
  explicit Destination(const ByteListTarget& target) : signature_(target.signature) {
    if (target.list == nullptr) return;
    elements_ = target.list->begin();
    count_ = std::min(target.count, target.list->UpperBound());  // declared with the count
    parsed_ = target.parsed;
    parsed_count_ = *target.parsed;
  }
  ~Destination() {
    if (parsed_ != nullptr) *parsed_ = parsed_count_;
  }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  void Deliver(Int16 value) {
    if (parsed_ != nullptr) {
      if (parsed_count_ < count_) elements_[parsed_count_] = value;  // those beyond are counted
      parsed_count_ = FitInt16(parsed_count_ + 1);
    } else if (signature_ != nullptr) {
      if (value < 0 || value > 255) Fail(kInvalidArgument);
      *signature_ += static_cast<char>(value);
    }
  }

 private:
  Int16* elements_ = nullptr;
  Int16 count_ = 0;
  Int16* parsed_ = nullptr;
  Int16 parsed_count_ = 0;
  std::string* signature_ = nullptr;
};

// A byte's value written as it nearly always is: one to three digits and then the comma before
// the next item. Gives the number of digits, or 0 for any other form. Reads the four characters
// at `item`, so four must be there.
inline std::size_t ReadShortItem(const char* item, unsigned& value) {
  const auto digit = [item](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(item[at])) - unsigned{'0'};
  };
  const unsigned first = digit(0);
  if (first > 9) return 0;
  const unsigned second = digit(1);
  if (second > 9) {
    value = first;
    return item[1] == ',' ? 1 : 0;
  }
  const unsigned third = digit(2);
  if (third > 9) {
    value = first * 10 + second;
    return item[2] == ',' ? 2 : 0;
  }
  value = first * 100 + second * 10 + third;
  return item[3] == ',' ? 3 : 0;
}

}  // namespace

ByteListTarget ListOf(Block& block) {
  switch (block.DataKind) {
    case ListKind::kMatch:
      return {&block.MatchBytes, block.MatchCount, &block.MatchBytesParsed, nullptr};
    case ListKind::kData:
      return {&block.DataBytes, block.DataCount, &block.DataBytesParsed, nullptr};
    case ListKind::kNone:
      break;
  }
  return {};  // no list: the values are dropped
}

ByteListTarget SignatureIn(std::string& search_text) { return {nullptr, 0, nullptr, &search_text}; }

void ParseByteList(std::string_view list, const ByteListTarget& target) {
  const char* const end = list.data() + list.size();
  // The rest of the list holds a decimal digit as long as it reaches the list's last one.
  const char* digits_end = end;
  while (digits_end != list.data() && !IsDecimalDigit(digits_end[-1])) --digits_end;
  Destination destination(target);
  for (const char* item = list.data();;) {
    // Nearly every item is one to three digits and a comma, read in a loop of their own. It
    // stops more than four characters before the last digit, so that the item after each one
    // it reads still has a digit in the rest of the list, as the loop below would check.
    for (unsigned value; digits_end - item > 4;) {
      const std::size_t digits = ReadShortItem(item, value);
      if (digits == 0) break;
      destination.Deliver(static_cast<Int16>(value));
      item += digits + 1;
    }
    // Other plain items are read straight from the list too; any other form goes to the
    // general number reader, which gives the same value for the plain ones.
    const std::string_view rest(item, static_cast<std::size_t>(end - item));
    const char* next;
    if (const std::optional<PlainNumber> plain = ReadPlainNumber(rest, ',')) {
      destination.Deliver(FitInt16(plain->value));
      next = item + plain->length;
    } else {
      next = std::find(item, end, ',');
      destination.Deliver(
          ReadNumber<Int16>(std::string_view(item, static_cast<std::size_t>(next - item))));
    }
    if (next == end) return;
    item = next + 1;
    if (item >= digits_end) return;  // the rest has no digit
  }
}

}  // namespace mendex
