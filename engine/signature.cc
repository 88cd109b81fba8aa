#include "engine/signature.h"

#include <string_view>

#include "diagnostics/termination.h"
#include "engine/byte_search.h"
#include "platform/integers.h"

namespace mendex {
namespace {

constexpr Int32 kChunkStep = 32700;
constexpr Int32 kOneReadThreshold = 32750;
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
  const ByteSearch search(text);
  // The file's length is asked once, and again only when a read finds the file ending sooner:
  // only another program could have changed it, and the search ends where the file ends.
  Int32 file_length = files.Length(file_number);
  std::string chunk;  // one chunk at a time, in the same storage
  files.SetPosition(file_number, 0);
  for (;;) {
    const Int32 remaining = file_length - files.Position(file_number);
    if (remaining < length) break;
    if (remaining <= kOneReadThreshold) {
      files.Read(file_number, remaining, chunk);
      if (search.FoundIn(chunk)) return;
      break;
    }
    // The chunk length is a 16-bit quantity: a long signature overflows it.
    const Int16 chunk_length = static_cast<Int16>(FitInt16(length + kChunkStep) - 1);
    files.Read(file_number, chunk_length, chunk);
    if (search.FoundIn(chunk)) return;
    if (static_cast<Int32>(chunk.size()) < chunk_length) file_length = files.Length(file_number);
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
