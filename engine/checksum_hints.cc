#include "engine/checksum_hints.h"

#include <cctype>

#include "engine/checksum.h"

namespace mendex {
namespace {

// The part of `line` the checksum counts: all of it, but of the S line (the first) only what
// comes before its checksum field, after the third ":".
std::string_view CountedPart(const TypedLine& line, bool first) {
  std::string_view text = line.text;
  if (!first) return text;
  std::size_t colon = std::string_view::npos;
  for (int fields = 0; fields < 3; ++fields) {
    colon = text.find(':', colon == std::string_view::npos ? 0 : colon + 1);
    if (colon == std::string_view::npos) return text;
  }
  return text.substr(0, colon + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Every blank and tab that the checksum counts, and the hints they give.
void BlankHints(const std::vector<TypedLine>& lines, int need, std::vector<ChecksumHint>& hints) {
  int all = 0;
  int count = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string_view text = CountedPart(lines[l], l == 0);
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (!IsBlank(text[at])) continue;
      all += 2 * text[at];
      ++count;
      if (2 * text[at] != need) continue;
      ChecksumHint hint;
      hint.kind = ChecksumHint::Kind::kWithoutBlank;
      hint.line = lines[l].number;
      hint.column = at + 1;
      hint.at_the_end = text.find_first_not_of(" \t", at) == std::string_view::npos &&
                        text.size() == lines[l].text.size();
      hint.blank = text[at];
      hints.push_back(hint);
    }
  }
  if (count > 1 && all == need) {
    ChecksumHint hint;
    hint.kind = ChecksumHint::Kind::kWithoutAllBlanks;
    hint.count = count;
    hints.push_back(hint);
  }
}

// The values of the block whose one digit, changed by `delta`, would make it match, less those
// `ruled_out` takes.
void DigitHints(const std::vector<TypedLine>& lines, int delta,
                const std::function<bool(const ChecksumHint&)>& ruled_out,
                std::vector<ChecksumHint>& hints) {
  std::vector<ChecksumHint> found;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string_view text = CountedPart(lines[l], l == 0);
    for (std::size_t start = 0; start < text.size();) {
      if (!std::isdigit(static_cast<unsigned char>(text[start]))) {
        ++start;
        continue;
      }
      std::size_t end = start;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      const std::string typed(text.substr(start, end - start));
      for (std::size_t at = 0; at < typed.size(); ++at) {
        const int digit = typed[at] - '0' + delta;
        if (digit < 0 || digit > 9) continue;
        std::string meant = typed;
        meant[at] = static_cast<char>('0' + digit);
        // A byte value of an M, D or continuation line stays one (256: any byte).
        if (l > 0 && (meant.size() > 3 || std::stoi(meant) > 256)) continue;
        ChecksumHint hint;
        hint.kind = ChecksumHint::Kind::kOneDigit;
        hint.line = lines[l].number;
        hint.column = start + 1;
        hint.typed = typed;
        hint.meant = meant;
        if (!ruled_out || !ruled_out(hint)) found.push_back(hint);
      }
      start = end;
    }
  }
  if (found.empty()) return;
  if (found.size() <= static_cast<std::size_t>(kMostDigitHints)) {
    hints.insert(hints.end(), found.begin(), found.end());
    return;
  }
  ChecksumHint hint;
  hint.kind = ChecksumHint::Kind::kSomeDigit;
  hint.delta = delta;
  hint.count = static_cast<int>(found.size());
  hints.push_back(hint);
}

}  // namespace

std::vector<ChecksumHint> ChecksumHints(const std::vector<TypedLine>& lines, Int16 declared,
                                        Int16 given,
                                        const std::function<bool(const ChecksumHint&)>& ruled_out) {
  std::vector<ChecksumHint> hints;
  if (lines.empty()) return hints;
  // The checksum is minus twice the sum of the codes: a character less raises it by twice its
  // code, a digit one higher lowers it by two.
  const int need = declared - given;
  BlankHints(lines, need, hints);
  // A blank that explains the difference is the likelier slip: a digit would only distract.
  if (hints.empty() && need % 2 == 0 && need != 0 && need / 2 >= -9 && need / 2 <= 9) {
    DigitHints(lines, -need / 2, ruled_out, hints);
  }
  return hints;
}

bool ChecksumMatchesWith(const std::vector<TypedLine>& lines, Int16 declared, std::size_t index,
                         std::size_t column, std::size_t length, std::string_view meant) {
  Block sum;  // only its checksum is used
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::string counted(CountedPart(lines[l], l == 0));
    if (l == index && column >= 1 && column - 1 + length <= counted.size()) {
      counted.replace(column - 1, length, meant);
    }
    AddToChecksum(sum, counted);
  }
  return BlockChecksum(sum) == declared;
}

}  // namespace mendex
