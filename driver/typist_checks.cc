#include "driver/typist_checks.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/near_match.h"
#include "engine/number_reader.h"
#include "platform/code_page.h"
#include "platform/failure.h"

namespace mendex {
namespace {

using namespace std::string_literals;

// A value from the patch file, as a message shows it: between quotes, so that a blank is seen.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool OnlyBlanks(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlank); }

// Whether a line of `kind` is one mendex acts on, rather than passes over.
bool IsALineOfAKind(LineKind kind) {
  return kind != LineKind::kEmpty && kind != LineKind::kUnknown;
}

// "an X line", as a message names a line of `kind`.
std::string KindWords(LineKind kind) {
  switch (kind) {
    case LineKind::kComment:
      return "a comment";
    case LineKind::kVersion:
      return "a V line";
    case LineKind::kCompilerVersions:
      return "a C line";
    case LineKind::kSignature:
      return "an F line";
    case LineKind::kTargetList:
      return "an X line";
    case LineKind::kFileSelection:
      return "a P line";
    case LineKind::kBlockStart:
      return "an S line";
    case LineKind::kMatch:
      return "an M line";
    case LineKind::kData:
      return "a D line";
    case LineKind::kContinuation:
      return "a continuation line";
    case LineKind::kEnd:
      return "the END line";
    case LineKind::kEmpty:
    case LineKind::kUnknown:
      break;
  }
  return "a line of no kind";
}

// The fields of a line whose values are numbers, each where it starts in the line: cut where
// its directive cuts it, at its colons and then the commas of its list.
struct Field {
  std::size_t start;
  std::string_view text;
  bool last_of_a_list;  // a list's last item, which is read only if it holds a digit
};

// Appends the items of the list `list`, which starts at `start` of its line.
void AddListItems(std::string_view list, std::size_t start, std::vector<Field>& fields) {
  for (std::size_t at = 0;;) {
    const std::size_t comma = list.find(',', at);
    const std::string_view item =
        list.substr(at, comma == std::string_view::npos ? comma : comma - at);
    fields.push_back({start + at, item, comma == std::string_view::npos});
    if (comma == std::string_view::npos) return;
    at = comma + 1;
  }
}

// Appends the `count` fields before colons of `line` from `at` on, and returns where the rest
// starts; npos where a colon is missing.
std::size_t AddColonFields(std::string_view line, std::size_t at, int count,
                           std::vector<Field>& fields) {
  for (int i = 0; i < count; ++i) {
    const std::size_t colon = line.find(':', at);
    if (colon == std::string_view::npos) return colon;
    fields.push_back({at, line.substr(at, colon - at), false});
    at = colon + 1;
  }
  return at;
}

// The fields of numbers of `line`, of `kind`.
std::vector<Field> NumberFields(std::string_view line, LineKind kind) {
  std::vector<Field> fields;
  std::size_t rest = 0;
  switch (kind) {
    case LineKind::kSignature:
      rest = AddColonFields(line, 1, 1, fields);
      break;
    case LineKind::kBlockStart: {
      std::vector<Field> head;
      rest = AddColonFields(line, 1, 3, head);
      if (!head.empty()) AddListItems(head[0].text, head[0].start, fields);  // one or two offsets
      for (std::size_t h = 1; h < head.size(); ++h) fields.push_back(head[h]);
      if (rest != std::string_view::npos) fields.push_back({rest, line.substr(rest), false});
      return fields;
    }
    case LineKind::kMatch:
      rest = AddColonFields(line, 1, 2, fields);
      break;
    case LineKind::kData:
      rest = 1;
      break;
    default:
      break;
  }
  if (rest != std::string_view::npos) AddListItems(line.substr(rest), rest, fields);
  return fields;
}

// `field` with each letter that is often typed for a digit (O for 0, l or I for 1) made that
// digit, where that makes it one number; nothing otherwise.
std::optional<std::string> WithDigitsForLetters(std::string_view field) {
  std::string meant(field);
  bool changed = false;
  for (char& c : meant) {
    const char upper = UpperCasedChar(c);
    if (upper == 'O') c = '0', changed = true;
    if (upper == 'L' || upper == 'I') c = '1', changed = true;
  }
  if (!changed || !OnlyBlanks(std::string_view(meant).substr(NumberLength(meant)))) {
    return std::nullopt;
  }
  return meant;
}

// What is said of `field`, whose number ends before the field does.
std::string NumberEndsTooSoon(const Field& field) {
  const std::size_t length = NumberLength(field.text);
  std::string words = Quoted(field.text);
  const bool has_digit = field.text.find_first_of("0123456789") != std::string_view::npos;
  if (field.last_of_a_list && !has_digit) {
    words += " is not read: a list's last item without a digit is passed over";
  } else {
    long long value = 0;
    try {
      value = ReadNumber<Int32>(field.text);
    } catch (const PlatformFailure&) {
      return {};  // too large: the run says so
    }
    words += " is read as " + std::to_string(value) + ": " +
             (length == 0 ? "it is no number"
                          : "the number ends before " + Quoted(field.text.substr(length)));
  }
  if (const std::optional<std::string> meant = WithDigitsForLetters(field.text)) {
    words += " (" + Quoted(*meant) + ", with digits for the letters?)";
  }
  return words;
}

// Whether every field of `line` (after its first character, its kind's letter or a digit) is
// plainly digits: nearly every line of a patch file, which needs no closer look.
bool OnlyPlainNumbers(std::string_view line) {
  for (std::size_t at = 1; at < line.size(); ++at) {
    const char c = line[at];
    const bool sign = c == '-' && line[at - 1] == ':';  // a checksum's
    if ((c < '0' || c > '9') && c != ',' && c != ':' && !sign) return false;
  }
  return true;
}

}  // namespace

void CheckNumbersOf(const PatchSession& session, LineKind kind, Findings& findings) {
  const std::string& line = session.CurrentLine;
  if (kind != LineKind::kSignature && !IsBlockLine(kind)) return;
  if (OnlyPlainNumbers(line)) return;
  for (const Field& field : NumberFields(line, kind)) {
    const std::size_t length = NumberLength(field.text);
    if (OnlyBlanks(field.text.substr(length))) continue;
    const std::string words = NumberEndsTooSoon(field);
    if (!words.empty()) findings.Mistake(session.CurrentLineNumber, words);
  }
}

void CheckLineEnds(const PatchSession& session, bool unix_line_ends, Findings& findings) {
  const std::string& line = session.CurrentLine;
  if (unix_line_ends || line.find('\n') == std::string::npos) return;
  const auto joined = static_cast<int>(std::count(line.begin(), line.end(), '\n'));
  // What comes after a line feed would be a line of its own, read with the other line ends.
  bool hides_a_line = false;
  for (std::size_t feed = line.find('\n'); feed != std::string::npos;
       feed = line.find('\n', feed + 1)) {
    std::string_view after = std::string_view(line).substr(feed + 1);
    after = after.substr(0, after.find('\n'));
    hides_a_line = hides_a_line || IsALineOfAKind(LineKindOf(after));
  }
  const int first = session.CurrentLineNumber;
  const std::string words =
      "mendex reads lines " + std::to_string(first) + " to " + std::to_string(first + joined) +
      " as one: they end in a line feed alone, in a file whose lines end in a return (save it "
      "with one kind of line ends)";
  if (hides_a_line) {
    findings.Mistake(first, words);
  } else {
    findings.Warn(first, words);
  }
}

namespace {

// `line` without its e-mail quotes: each ">" with the blank after it.
std::string_view WithoutQuotes(std::string_view line) {
  while (!line.empty() && line[0] == '>') {
    line.remove_prefix(1);
    if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  }
  return line;
}

}  // namespace

void PassedOverLines::Line(const PatchSession& session, char first, Findings& findings) {
  const std::string& line = session.CurrentLine;
  const int number = session.CurrentLineNumber;
  if (first == '>') {
    const LineKind kind = LineKindOf(WithoutQuotes(line));
    if (IsALineOfAKind(kind)) {
      if (quoted_++ == 0) first_quoted_ = number, first_kind_ = kind;
      return;
    }
  }
  const std::string what = first == ' '    ? "a blank"
                           : first == '\t' ? "a tab"
                                           : "'" + std::string(1, first) + "'";
  if (IsBlank(first)) {
    const std::size_t start = line.find_first_not_of(" \t");
    const LineKind kind =
        start == std::string::npos ? LineKind::kEmpty : LineKindOf(line.substr(start));
    if (IsALineOfAKind(kind)) {
      findings.Mistake(number, "mendex passes over a line that starts with " + what +
                                   ": without it, it is " + KindWords(kind));
      return;
    }
  }
  findings.Note(number, "mendex passes over a line that starts with " + what +
                            ": it is of no kind mendex knows");
}

void PassedOverLines::Finish(Findings& findings) const {
  if (quoted_ == 0) return;
  const std::string more = quoted_ == 1 ? "" : " and " + std::to_string(quoted_ - 1) + " more";
  findings.Mistake(first_quoted_,
                   "mendex passes over this line" + more +
                       " that start with '>', as e-mail quotes a text: without the quotes, "
                       "each is a line it reads (this one " +
                       KindWords(first_kind_) + ")");
}

void LinesAfterTheEnd::Line(const PatchSession& session, int end_line) {
  if (session.CurrentLine.empty()) return;
  end_line_ = end_line;
  if (lines_++ == 0) first_ = session.CurrentLineNumber;
  const LineKind kind = LineKindOf(session.CurrentLine);
  if (IsALineOfAKind(kind) && kind != LineKind::kComment) ++acted_on_;
  if (kind == LineKind::kBlockStart) ++blocks_;
}

void LinesAfterTheEnd::Finish(Findings& findings) const {
  if (lines_ == 0) return;
  std::string words =
      "mendex reads nothing after the END line at line " + std::to_string(end_line_) + ": " +
      (lines_ == 1 ? "this line is" : "the " + std::to_string(lines_) + " lines from here on are") +
      " never read";
  if (acted_on_ == 0) return findings.Note(first_, words);
  if (blocks_ > 0) {
    words += ", " + std::to_string(blocks_) + (blocks_ == 1 ? " block" : " blocks") + " among them";
  }
  findings.Mistake(first_, words +
                               ": to apply a second correction, put it in a patch file of its "
                               "own, or take that END line out");
}

namespace {

std::string WithoutBlanks(std::string_view name) {
  std::string without;
  for (const char c : name) {
    if (!IsBlank(c)) without += c;
  }
  return without;
}

// How many letters must change, come or go to make `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// What the X line lists that `name`, which it does not list, may have been meant for.
std::string NearestListedName(const PatchSession& session, const std::string& name) {
  for (int i = 1; i <= session.TargetCount(); ++i) {
    const std::string& listed = session.Targets.At(i).Name;
    if (WithoutBlanks(listed) == WithoutBlanks(name)) {
      return " (the X line lists " + Quoted(listed) +
             ": the names differ in their blanks, which mendex keeps)";
    }
  }
  for (int i = 1; i <= session.TargetCount(); ++i) {
    const std::string& listed = session.Targets.At(i).Name;
    if (EditDistance(listed, name) <= 2) return " (the X line lists " + Quoted(listed) + ")";
  }
  const std::size_t first = name.find_first_not_of(" \t");
  const std::size_t blank = name.find_first_of(" \t", first);
  if (blank != std::string::npos && name.find_first_not_of(" \t", blank) != std::string::npos) {
    return " (is the line the rest of a line that wrapped?)";
  }
  return {};
}

}  // namespace

void CheckSelection(const PatchSession& session, bool x_line_read, Findings& findings) {
  for (int selected = 0; selected < session.SelectedFileCount; ++selected) {
    const bool second = selected == 1;
    if (second ? session.SecondTargetListed : session.FirstTargetListed) continue;
    const std::string& name = second ? session.SecondTargetName : session.FirstTargetName;
    const std::string why = x_line_read ? "no X line lists it" : "no X line comes before it";
    findings.Mistake(session.CurrentLineNumber,
                     Quoted(name) + ": " + why +
                         ": mendex opens no file for it, and the blocks after it reach none" +
                         (x_line_read ? NearestListedName(session, name) : ""));
  }
}

void CheckTargetsWithoutTheirBlanks(const PatchSession& session, RunFiles& files,
                                    Findings& findings) {
  for (int i = 1; i <= session.TargetCount(); ++i) {
    const Target& target = session.Targets.At(i);
    const std::string without = WithoutBlanks(target.Name);
    if (target.Present || without == target.Name || without.empty()) continue;
    bool present = false;
    try {
      present = files.ProbeTarget(without);
      if (present) files.table().Close(kProbeFile);
    } catch (const PlatformFailure&) {
      // A name that cannot be a target: no file of it is here.
    }
    if (!present) continue;
    findings.Mistake(session.CurrentLineNumber,
                     Quoted(target.Name) + " is not here, but " + Quoted(without) +
                         " is: mendex looks for the name as it stands, blanks and all");
  }
}

void BlockLines::Keep(const PatchSession& session, LineKind kind) {
  // The block before is kept: it is applied only once the line after it is read, which may be
  // this S line.
  if (kind == LineKind::kBlockStart) {
    std::swap(before_, last_);
    Recycle(last_);
    Add(session, kind, ListKind::kNone, 0);
    return;
  }
  if (!IsBlockLine(kind) || last_.empty()) return;
  const Block& block = session.PendingBlock;
  const ListKind list = kind == LineKind::kMatch  ? ListKind::kMatch
                        : kind == LineKind::kData ? ListKind::kData
                                                  : block.DataKind;
  const Int16 first = list == ListKind::kMatch ? block.MatchBytesParsed : block.DataBytesParsed;
  Add(session, kind, list, kind == LineKind::kContinuation ? first : Int16{0});
}

void BlockLines::Recycle(std::vector<BlockLine>& lines) {
  for (BlockLine& line : lines) spare_texts_.push_back(std::move(line.typed.text));
  lines.clear();
}

void BlockLines::Add(const PatchSession& session, LineKind kind, ListKind list, Int16 first_value) {
  std::string text;
  if (!spare_texts_.empty()) {
    text = std::move(spare_texts_.back());
    spare_texts_.pop_back();
  }
  text.assign(session.CurrentLine);
  last_.push_back({{session.CurrentLineNumber, std::move(text)}, kind, list, first_value});
}

const std::vector<BlockLine>* BlockLines::Of(Int32 s_line) const {
  for (const std::vector<BlockLine>* lines : {&last_, &before_}) {
    if (!lines->empty() && lines->front().typed.number == s_line) return lines;
  }
  return nullptr;
}

namespace {

// Where the value `index` (from 0) of a list stands: its line, by its place among the block's
// lines and by number, the column of its number (from 1), and its number as typed.
struct ValuePlace {
  std::size_t line_index;
  Int32 line;
  std::size_t column;
  std::string typed;
};

// Where the list of `line` starts: after an M line's two fields, a D line's letter, an F
// line's length; a continuation line is all list.
std::size_t ListStart(const std::string& text, LineKind kind) {
  std::size_t colons = kind == LineKind::kMatch ? 2 : kind == LineKind::kSignature ? 1 : 0;
  if (kind == LineKind::kData) return 1;
  std::size_t at = 0;
  for (; colons > 0; --colons) {
    at = text.find(':', at);
    if (at == std::string::npos) return text.size();
    ++at;
  }
  return at;
}

// Item `k` (from 0) of the list of `line` (of `kind`), as its directive cuts the list at its
// commas, without the blanks around it, and the column where it starts (from 1); nothing where
// the list has fewer items.
std::optional<std::pair<std::size_t, std::string>> ItemOf(const std::string& text, LineKind kind,
                                                          std::size_t k) {
  std::size_t at = ListStart(text, kind);
  for (; k > 0; --k) {
    at = text.find(',', at);
    if (at == std::string::npos) return std::nullopt;
    ++at;
  }
  std::string_view item = std::string_view(text).substr(at, text.find(',', at) - at);
  const std::size_t blanks = std::min(item.find_first_not_of(" \t\n"), item.size());
  item.remove_prefix(blanks);
  item = item.substr(0, item.find_last_not_of(" \t\n") + 1);
  return std::pair{at + blanks + 1, std::string(item)};
}

std::optional<ValuePlace> PlaceOfValue(const std::vector<BlockLine>& lines, ListKind list,
                                       int index) {
  std::optional<std::size_t> found;
  for (std::size_t l = 1; l < lines.size(); ++l) {
    if (lines[l].list == list && lines[l].first_value <= index) found = l;
  }
  if (!found) return std::nullopt;
  const BlockLine& line = lines[*found];
  const auto item =
      ItemOf(line.typed.text, line.kind, static_cast<std::size_t>(index - line.first_value));
  if (!item) return std::nullopt;
  return ValuePlace{*found, line.typed.number, item->first, item->second};
}

// The value `index` (from 0) of a list, in words: "value 3 of the D list".
std::string ValueWords(ListKind list, int index) {
  return "value " + std::to_string(index + 1) + " of the " +
         (list == ListKind::kMatch ? "M" : "D") + " list";
}

void CheckListValues(const BoundedList<Int16>& values, Int16 parsed, ListKind list,
                     const std::vector<BlockLine>& lines, Findings& findings) {
  const int count = std::min<int>(values.UpperBound(), parsed);
  for (int i = 0; i < count; ++i) {
    const Int16 value = values.begin()[i];
    if (value >= 0 && value <= kAnyByte) continue;
    const std::optional<ValuePlace> place = PlaceOfValue(lines, list, i);
    findings.Error(place ? place->line : lines.front().typed.number,
                   ValueWords(list, i) + " is " + std::to_string(value) +
                       ": a byte is 0 to 255, and 256 stands for any byte");
  }
}

}  // namespace

void CheckValuesAreBytes(const Block& block, const std::vector<BlockLine>& lines,
                         Findings& findings) {
  CheckListValues(block.MatchBytes, block.MatchBytesParsed, ListKind::kMatch, lines, findings);
  CheckListValues(block.DataBytes, block.DataBytesParsed, ListKind::kData, lines, findings);
}

namespace {

// A file that takes part in the block, and the bytes it holds where the block's old ones go.
struct HeldBytes {
  std::string name;
  Int32 offset;
  std::string bytes;
};

std::vector<HeldBytes> BytesAtTheBlock(const PatchSession& session, RunFiles& files) {
  std::vector<HeldBytes> held;
  const Block& block = session.PendingBlock;
  const auto read = [&](FileNumber number, const std::string& name, Int32 offset) {
    HeldBytes file{name, offset, {}};
    try {
      files.table().ReadThrough(number, offset, static_cast<std::size_t>(block.MatchCount),
                                file.bytes);
    } catch (const PlatformFailure&) {
      return;  // the file tells nothing
    }
    held.push_back(std::move(file));
  };
  if (session.FirstTargetPresent)
    read(kFirstTargetFile, session.FirstTargetName, block.FirstOffset);
  if (session.SelectedFileCount == 2 && session.SecondTargetPresent) {
    read(kSecondTargetFile, session.SecondTargetName, block.SecondOffset);
  }
  return held;
}

// The old values of `block` that `file` holds otherwise, from 0; nothing where it holds most of
// them otherwise, and so is no witness of a typo but another build.
std::optional<std::vector<int>> Contradicted(const Block& block, const HeldBytes& file) {
  std::vector<int> differing;
  int compared = 0;
  for (int i = 0; i < block.MatchCount && i < block.MatchBytes.UpperBound(); ++i) {
    const Int16 value = block.MatchBytes.begin()[i];
    if (value == kAnyByte) continue;
    ++compared;
    const bool held = static_cast<std::size_t>(i) < file.bytes.size() &&
                      static_cast<unsigned char>(file.bytes[static_cast<std::size_t>(i)]) == value;
    if (!held) differing.push_back(i);
  }
  if (differing.size() > 2 || 2 * static_cast<int>(differing.size()) >= std::max(compared, 2)) {
    return std::nullopt;
  }
  return differing;
}

// Which value of a list the hint on `hint.line` at `hint.column` names, and of which list;
// nothing for a hint that names no value (one of an S line, or of an M line's counts).
std::optional<std::pair<ListKind, int>> ValueOfHint(const std::vector<BlockLine>& lines,
                                                    const ChecksumHint& hint) {
  for (const BlockLine& line : lines) {
    if (line.typed.number != hint.line || line.list == ListKind::kNone) continue;
    const std::size_t start = ListStart(line.typed.text, line.kind);
    if (hint.column < start + 1) return std::nullopt;
    const auto commas =
        std::count(line.typed.text.begin() + static_cast<std::ptrdiff_t>(start),
                   line.typed.text.begin() + static_cast<std::ptrdiff_t>(hint.column - 1), ',');
    return std::pair{line.list, line.first_value + static_cast<int>(commas)};
  }
  return std::nullopt;
}

// The hints of the typed text, in words.
void SayHint(const ChecksumHint& hint, Int32 s_line, Findings& findings) {
  const std::string blank = hint.blank == '\t' ? "tab" : "blank";
  switch (hint.kind) {
    case ChecksumHint::Kind::kWithoutBlank:
      findings.Note(hint.line,
                    "without the " + blank +
                        (hint.at_the_end ? " at the end of line " + std::to_string(hint.line)
                                         : " at column " + std::to_string(hint.column) +
                                               " of line " + std::to_string(hint.line)) +
                        " the checksum matches");
      break;
    case ChecksumHint::Kind::kWithoutAllBlanks:
      findings.Note(s_line, "without its " + std::to_string(hint.count) +
                                " blanks and tabs the block's checksum matches");
      break;
    case ChecksumHint::Kind::kOneDigit:
      findings.Note(hint.line, "with " + hint.meant + " in place of " + hint.typed + " on line " +
                                   std::to_string(hint.line) + " the checksum matches");
      break;
    case ChecksumHint::Kind::kSomeDigit:
      findings.Note(s_line,
                    "one digit typed " + std::to_string(hint.delta < 0 ? -hint.delta : hint.delta) +
                        (hint.delta < 0 ? " too high" : " too low") +
                        " would make the checksum differ so: " + std::to_string(hint.count) +
                        " values of the block could hold it");
      break;
  }
}

// The lines as they were typed.
std::vector<TypedLine> TypedLinesOf(const std::vector<BlockLine>& lines) {
  std::vector<TypedLine> typed;
  typed.reserve(lines.size());
  for (const BlockLine& line : lines) typed.push_back(line.typed);
  return typed;
}

// What `file` shows of the old values it contradicts: each in a note at its line, where it
// would make the checksum match the one the file gives for it. Tells whether one would.
bool TellContradictions(const HeldBytes& file, const std::vector<int>& values,
                        const std::vector<BlockLine>& lines, const RunEnd& end,
                        Findings& findings) {
  const std::vector<TypedLine> typed = TypedLinesOf(lines);
  bool explains = false;
  for (const int i : values) {
    const std::optional<ValuePlace> place = PlaceOfValue(lines, ListKind::kMatch, i);
    if (!place) continue;
    const Int32 offset = file.offset + i;
    if (static_cast<std::size_t>(i) >= file.bytes.size()) continue;
    const std::string held =
        std::to_string(static_cast<unsigned char>(file.bytes[static_cast<std::size_t>(i)]));
    const bool matches =
        ChecksumMatchesWith(typed, static_cast<Int16>(end.declared), place->line_index,
                            place->column, place->typed.size(), held);
    explains = explains || matches;
    findings.Note(place->line,
                  matches
                      ? "with " + held + " in place of " + place->typed + " on line " +
                            std::to_string(place->line) + " the checksum matches, and " +
                            file.name + " holds " + held + " at offset " + std::to_string(offset)
                      : file.name + " holds " + held + " at offset " + std::to_string(offset) +
                            ", where " + ValueWords(ListKind::kMatch, i) + " on line " +
                            std::to_string(place->line) + " is " + Quoted(place->typed));
  }
  return explains;
}

}  // namespace

void HintAtChecksum(const PatchSession& session, RunFiles& files, const RunEnd& end,
                    const std::vector<BlockLine>& lines, Findings& findings) {
  const Block& block = session.PendingBlock;
  // The old values each file holds as typed, and whether one it holds otherwise explains it.
  std::vector<std::vector<bool>> confirmed;
  bool explained = false;
  for (const HeldBytes& file : BytesAtTheBlock(session, files)) {
    const std::optional<std::vector<int>> differing = Contradicted(block, file);
    if (!differing) continue;
    std::vector<bool> held_as_typed(static_cast<std::size_t>(block.MatchCount), true);
    for (const int i : *differing) held_as_typed[static_cast<std::size_t>(i)] = false;
    confirmed.push_back(std::move(held_as_typed));
    explained = TellContradictions(file, *differing, lines, end, findings) || explained;
  }
  // A value every file that tells holds as typed is no candidate for a digit typed wrong.
  const auto ruled_out = [&](const ChecksumHint& hint) {
    const std::optional<std::pair<ListKind, int>> value = ValueOfHint(lines, hint);
    if (confirmed.empty() || !value || value->first != ListKind::kMatch) return false;
    return std::all_of(confirmed.begin(), confirmed.end(), [&](const std::vector<bool>& held) {
      return static_cast<std::size_t>(value->second) < held.size() &&
             held[static_cast<std::size_t>(value->second)];
    });
  };
  const std::vector<TypedLine> typed = TypedLinesOf(lines);
  for (const ChecksumHint& hint : ChecksumHints(typed, static_cast<Int16>(end.declared),
                                                static_cast<Int16>(end.given), ruled_out)) {
    const bool of_a_digit =
        hint.kind == ChecksumHint::Kind::kOneDigit || hint.kind == ChecksumHint::Kind::kSomeDigit;
    if (explained && of_a_digit) continue;  // the file has told which value it is
    SayHint(hint, end.line, findings);
  }
}

void SignatureLines::Keep(const PatchSession& session, LineKind kind) {
  if (kind != LineKind::kSignature) return;
  lines_.push_back({{session.CurrentLineNumber, session.CurrentLine}, session.SearchText.size()});
}

namespace {

// The file open as `number`, read a piece at a time through the run's table.
FileSource SourceOfOpenFile(FileTable& table, FileNumber number) {
  return {table.Length(number),
          [&table, number](std::int64_t offset, char* buffer, std::size_t count) {
            std::string bytes;
            table.ReadThrough(number, offset, count, bytes);
            return bytes.copy(buffer, count);
          }};
}

}  // namespace

void SignatureLines::Explain(const PatchSession& session, RunFiles& files, const RunEnd& end,
                             Findings& findings) const {
  const std::string& signature = session.SearchText;
  FileTable& table = files.table();
  if (signature.empty() || !table.IsOpen(kProbeFile)) return;
  const std::size_t most = std::clamp<std::size_t>(signature.size() / 4, 1, 3);
  std::optional<NearMatch> match;
  try {
    match = NearestMatch(SourceOfOpenFile(table, kProbeFile), signature, most);
  } catch (const PlatformFailure&) {
    return;  // the file tells nothing
  }
  if (!match) {
    return findings.Note(end.line, end.file +
                                       ": no place in it holds the signature with fewer than " +
                                       std::to_string(most + 1) +
                                       " values differing: another build, more likely than a typo");
  }
  for (const std::size_t p : match->differing) {
    const auto line = std::find_if(lines_.rbegin(), lines_.rend(), [&](const FLine& f) {
      return f.first_value <= p && f.typed.number >= end.first_signature_line &&
             f.typed.number <= end.last_signature_line;
    });
    if (line == lines_.rend()) continue;
    const std::size_t k = p - line->first_value;
    const auto item = ItemOf(line->typed.text, LineKind::kSignature, k);
    const auto held =
        static_cast<unsigned char>(SourceOfOpenFile(table, kProbeFile)
                                       .Bytes(match->offset + static_cast<std::int64_t>(p), 1)[0]);
    const std::string value = std::to_string(static_cast<unsigned char>(signature[p]));
    findings.Note(
        line->typed.number,
        end.file + " holds the signature at offset " + std::to_string(match->offset) +
            " but for value " + std::to_string(k + 1) + " of line " +
            std::to_string(line->typed.number) + ": " + std::to_string(held) +
            " there, where the line gives " + value +
            (item && item->second != value ? " (typed " + Quoted(item->second) + ")" : ""));
  }
}

void SignatureLines::AfterWrongLength(const PatchSession& session, Findings& findings) {
  if (!wrong_length_ || session.CurrentLine.empty()) return;
  const RunEnd end = *std::exchange(wrong_length_, std::nullopt);
  if (session.CurrentLineNumber != end.line + 1 || end.declared <= end.given ||
      LineKindOf(session.CurrentLine) != LineKind::kContinuation) {
    return;
  }
  const auto f_line = std::find_if(lines_.begin(), lines_.end(),
                                   [&](const FLine& f) { return f.typed.number == end.line; });
  if (f_line == lines_.end()) return;
  const std::string& text = f_line->typed.text;
  std::string values = text.substr(std::min(text.find(':') + 1, text.size()));
  while (!values.empty() && (values.back() == ',' || IsBlank(values.back()))) values.pop_back();
  findings.Note(session.CurrentLineNumber,
                "an F line does not go on on the next line: give its values as F lines of their "
                "own, each with the length the signature has once its own are added: " +
                    Quoted("F" + std::to_string(end.given) + ":" + values) + " and then " +
                    Quoted("F" + std::to_string(end.declared) + ":" + session.CurrentLine));
}

}  // namespace mendex
