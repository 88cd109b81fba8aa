#include "engine/signature.h"

#include <string_view>

#include "diagnostics/termination.h"
#include "platform/integers.h"

namespace mendex {
namespace {

constexpr Int32 kChunkStep = 32700;
constexpr Int32 kOneReadThreshold = 32750;

// Positions tested at a time by Holds.
constexpr std::size_t kBatch = 64;

// Whether `text` (not empty) occurs in `bytes`. The text's first and last byte are tested at
// kBatch positions at a time, in a loop without branches that the compiler turns into vector
// instructions; only a batch where both match somewhere is searched for the whole text.
bool Holds(std::string_view bytes, std::string_view text) {
  if (text.size() > bytes.size()) return false;
  const std::size_t last = text.size() - 1;
  const std::size_t positions = bytes.size() - last;
  const char first_byte = text.front();
  const char last_byte = text.back();
  std::size_t start = 0;
  for (; start + kBatch <= positions; start += kBatch) {
    unsigned char candidates = 0;
    for (std::size_t i = start; i < start + kBatch; ++i) {
      // Both tests at every position, with no branch: an & of two bytes, 0 or 1, not an &&.
      const auto first_matches = static_cast<unsigned char>(bytes[i] == first_byte);
      const auto last_matches = static_cast<unsigned char>(bytes[i + last] == last_byte);
      candidates |= static_cast<unsigned char>(first_matches & last_matches);
    }
    if (candidates != 0 && bytes.substr(start, kBatch + last).find(text) != bytes.npos) {
      return true;
    }
  }
  return bytes.substr(start).find(text) != bytes.npos;
}

[[noreturn]] void ReportWrongVersion(Platform& platform, const std::string& display_name,
                                     const char* first_line_end, const char* second_line) {
  Console& console = platform.console;
  console.Print("The version of ");
  console.Print(display_name, Console::Source::kOutside);
  console.Print(first_line_end);
  console.EndLine();
  console.Print(second_line);
  console.EndLine();
  SupportHint(platform);
}

}  // namespace

void VerifySignature(PatchSession& session, Platform& platform, FileNumber file_number,
                     const std::string& display_name) {
  FileTable& files = platform.files;
  const std::string& text = session.SearchText;
  const auto length = static_cast<long long>(text.size());
  std::string chunk;  // one chunk at a time, in the same storage
  files.SetPosition(file_number, 0);
  for (;;) {
    const Int32 remaining = files.Length(file_number) - files.Position(file_number);
    if (remaining < length) break;
    if (remaining <= kOneReadThreshold) {
      files.Read(file_number, remaining, chunk);
      if (Holds(chunk, text)) return;
      break;
    }
    // The chunk length is a 16-bit quantity: a long signature overflows it.
    files.Read(file_number, static_cast<Int16>(FitInt16(length + kChunkStep) - 1), chunk);
    if (Holds(chunk, text)) return;
    // Step back so that consecutive chunks overlap by one byte less than the text.
    files.SetPosition(file_number, FitInt32(files.Position(file_number) - (length - 1)));
  }
  ReportWrongVersion(platform, display_name, " that you are trying to patch does not",
                     "appear to be the same one that this patch data was designed for!");
}

void ReportWrongFile(const PatchSession& session, Platform& platform,
                     const std::string& display_name) {
  if (session.MatchRequired != 1) return;
  ReportWrongVersion(platform, display_name, " that you are trying to patch is not the",
                     "same one that this patch data was designed for!");
}

}  // namespace mendex
