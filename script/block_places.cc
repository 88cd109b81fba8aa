#include "script/block_places.h"

#include <algorithm>
#include <string_view>

#include "engine/number_reader.h"
#include "io/file_table.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "script/extension_rule.h"

namespace mendex {
namespace {

constexpr FileNumber kPatch = 1;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The block being read, and the selection of the P line before it.
struct Reading {
  explicit Reading(const std::vector<std::string>& named) : names(named) {}

  const std::vector<std::string>& names;
  bool first_named = false;   // the P line's first name is one of `names`
  bool second_named = false;  // its second is
  bool two_files = false;
  bool pending = false;
  Int32 first_offset = 0;
  Int32 second_offset = 0;
  Int16 data_count = 0;
  Int16 match_count = 0;
  int line = 0;  // the block's S line
  std::vector<BlockPlace> places;

  bool Names(std::string_view name) const {
    return std::find(names.begin(), names.end(), WithExeExtension(name)) != names.end();
  }
  void Close() {
    if (!pending) return;
    pending = false;
    const std::int64_t length = std::max<std::int64_t>({data_count, match_count, 0});
    if (first_named && length > 0) places.push_back({{first_offset, length}, line});
    if (two_files && second_named && length > 0) places.push_back({{second_offset, length}, line});
  }
};

void ReadSelection(Reading& reading, std::string_view operand) {
  const std::size_t comma = operand.find(',');
  reading.two_files = comma != std::string_view::npos;
  reading.first_named = reading.Names(operand.substr(0, comma));
  reading.second_named = reading.two_files && reading.Names(operand.substr(comma + 1));
}

// The S line's offsets and count of new bytes; false where a run stops at the line.
bool ReadBlockStart(Reading& reading, std::string_view operand) {
  const std::size_t colon = operand.find(':');
  if (operand.empty() || !IsDecimalDigit(operand[0]) || colon == std::string_view::npos) {
    return false;
  }
  const std::string_view offsets = operand.substr(0, colon);
  const std::size_t comma = offsets.find(',');
  if ((comma != std::string_view::npos) != reading.two_files) return false;
  reading.first_offset = ReadNumber<Int32>(offsets.substr(0, comma));
  if (reading.two_files) reading.second_offset = ReadNumber<Int32>(offsets.substr(comma + 1));
  const std::string_view rest = operand.substr(colon + 1);
  if (rest.find(':') == std::string_view::npos) return false;
  reading.data_count = ReadNumber<Int16>(rest);
  reading.match_count = 0;
  reading.pending = true;
  return true;
}

// Takes the line `line` (as read, its case kept), the patch file's line `number`; false where a
// run reads no further.
bool TakeLine(Reading& reading, std::string& line, int number) {
  if (line.empty()) return true;
  if (line[0] == '\'') {
    reading.Close();
    return true;
  }
  for (char& c : line) c = UpperCasedChar(c);
  if (line == "END") return false;
  const std::string_view operand = std::string_view(line).substr(1);
  switch (line[0]) {
    case 'P':
      reading.Close();
      ReadSelection(reading, operand);
      return true;
    case 'S':
      reading.Close();
      reading.line = number;
      return ReadBlockStart(reading, operand);
    case 'M':
      if (reading.pending) reading.match_count = ReadNumber<Int16>(operand);
      return true;
    case 'V':
    case 'C':
      reading.Close();
      return true;
    default:
      return true;
  }
}

}  // namespace

std::optional<std::vector<BlockPlace>> BlockPlacesIn(Files& files, const std::string& path,
                                                     const FileIdentity& identity,
                                                     const std::vector<std::string>& names) {
  Reading reading(names);
  FileTable table(files);
  try {
    table.OpenLines(kPatch, path, Files::Scope::kAnyPath);
  } catch (const PlatformFailure&) {
    return std::nullopt;
  }
  if (table.Identity(kPatch) != identity) return std::nullopt;
  try {
    std::string line;
    for (bool first = true; !table.AtEnd(kPatch); first = false) {
      table.ReadLine(kPatch, line);
      if (first && line.rfind(kUtf8Mark, 0) == 0) line.erase(0, kUtf8Mark.size());
      if (!TakeLine(reading, line, table.LineNumber(kPatch))) break;
    }
  } catch (const PlatformFailure&) {
    // A line a run cannot read (a number that does not fit, say) is where it stops too.
  }
  reading.Close();
  return std::move(reading.places);
}

}  // namespace mendex
