#include "engine/signature.h"

#include <string_view>
#include <utility>

#include "diagnostics/outcome.h"
#include "engine/byte_search.h"
#include "io/integers.h"

namespace mendex {
namespace {

constexpr Int32 kChunkStep = 32700;
constexpr Int32 kOneReadThreshold = 32750;

// Ends the run: `display_name` does not hold the signature. The end stands at the F lines
// that gave it, where a mistyped value would be; the X line checked the file.
[[noreturn]] void RefuseWithoutSignature(const PatchSession& session,
                                         const std::string& display_name) {
  RunEnd end;
  end.kind = RunEnd::Kind::kRefusal;
  end.refusal = Refusal::kSignatureMissing;
  end.line =
      session.FirstSignatureLine != 0 ? session.FirstSignatureLine : session.CurrentLineNumber;
  end.first_signature_line = session.FirstSignatureLine;
  end.last_signature_line = session.LastSignatureLine;
  end.file = display_name;
  EndRun(std::move(end));
}

}  // namespace

void VerifySignature(const PatchSession& session, FileTable& files, FileNumber number,
                     const std::string& display_name) {
  const std::string& text = session.SearchText;
  const auto length = static_cast<long long>(text.size());
  const ByteSearch search(text);
  // The file's length is asked once, and again only when a read finds the file ending sooner:
  // only another program could have changed it, and the search ends where the file ends.
  Int32 file_length = files.Length(number);
  std::string chunk;  // one chunk at a time, in the same storage
  files.SetPosition(number, 0);
  for (;;) {
    const Int32 remaining = file_length - files.Position(number);
    if (remaining < length) break;
    if (remaining <= kOneReadThreshold) {
      files.Read(number, remaining, chunk);
      if (search.FoundIn(chunk)) return;
      break;
    }
    // The chunk length is a 16-bit quantity: a long signature overflows it.
    const Int16 chunk_length = static_cast<Int16>(FitInt16(length + kChunkStep) - 1);
    files.Read(number, chunk_length, chunk);
    if (search.FoundIn(chunk)) return;
    if (static_cast<Int32>(chunk.size()) < chunk_length) file_length = files.Length(number);
    // Step back so that consecutive chunks overlap by one byte less than the text.
    files.SetPosition(number, FitInt32(files.Position(number) - (length - 1)));
  }
  RefuseWithoutSignature(session, display_name);
}

}  // namespace mendex
