#include "io/console.h"

#include <algorithm>
#include <string>
#include <utility>

#include "io/terminal_text.h"
#include "platform/code_page.h"
#include "platform/failure.h"

namespace mendex {
namespace {

// Output is written out once this much has gathered, so that memory stays small however long
// the run.
constexpr std::size_t kFlushThreshold = 64 * 1024;

}  // namespace

const std::optional<TerminalCharset>& Console::OutputCharset() {
  if (!output_charset_) output_charset_ = CharsetOf(streams_, Stream::kOutput);
  return *output_charset_;
}

void Console::ClearScreen() {
  if (OutputCharset() && !output_failed_) {
    Flush();
    Naming(kStandardOutput, [&] { streams_.ClearScreen(); });
  }
  column_ = 0;
}

void Console::Print(std::string_view piece, Source source) {
  if (column_ + piece.size() > kWidth && piece.size() <= kWidth) EndLine();
  Emit(piece, source);
}

void Console::PrintNumber(int value) {
  const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  Print((value < 0 ? "-" : " ") + digits + " ");
}

void Console::EndLine() {
  Buffer("\n");
  column_ = 0;
}

void Console::PrintLine(std::string_view piece, Source source) {
  Print(piece, source);
  EndLine();
}

std::string Console::ReadLine(std::string_view prompt) {
  Emit(prompt);
  Flush();
  if (streams_.InputIsTerminal() && !OutputCharset()) streams_.WriteError(prompt);
  std::string line;
  Streams::InputLine read;
  try {
    read = streams_.ReadInputLine(&line);
  } catch (const PlatformFailure&) {
    EndLine();  // the report of the failure starts on a line of its own
    throw;
  }
  if (read == Streams::InputLine::kNone) {
    EndLine();  // as Enter would have done
    Fail(kReadPastEnd, {}, "the input ended where an answer was to be typed");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxTypedLine) line.resize(kMaxTypedLine);
  if (streams_.InputIsTerminal() && OutputCharset()) {
    // The terminal echoed the line, and Enter moved the cursor on; a line the end of the input
    // cut off had no Enter, so the program ends it.
    column_ = 0;
    if (read == Streams::InputLine::kUnended) EndLine();
  } else {
    Emit(line);  // show the session as the console would have shown it
    EndLine();
  }
  return line;
}

std::string Console::Ask(std::string_view question) {
  const std::string prompt = std::string(question) + "? ";
  if (!answer_yes_) return ReadLine(prompt);
  Emit(prompt);
  Emit("Y");
  EndLine();
  return "Y";
}

void Console::Flush() {
  // A failure met by a flush that could not report it (a line to standard error's) is
  // reported by the next one.
  if (unreported_) throw *std::exchange(unreported_, std::nullopt);
  if (buffered_.empty()) return;
  // Taken out first: what failed to go out is not written again by a later flush.
  const std::string out = std::exchange(buffered_, std::string());
  if (output_failed_) return;  // nothing more can reach it: the failure has been reported
  try {
    streams_.WriteOutput(out);
  } catch (PlatformFailure& failure) {
    // The failure is standard output's, whatever the line being handled, and it is reported
    // once: the report of the run's end, which it causes, goes to standard error alone.
    output_failed_ = true;
    failure.file = kStandardOutput;
    throw;
  }
}

void Console::WriteErrorLine(std::string_view line) noexcept {
  try {
    Flush();
  } catch (const PlatformFailure& failure) {
    // Standard output is broken; standard error may still be read. The failure is the run's
    // all the same: the next flush reports it.
    unreported_ = failure;
  }
  std::string message(line);
  message += '\n';
  streams_.WriteError(message);
}

std::string Console::ForError(std::string_view text) {
  return ShownOn(streams_, Stream::kError, text, ShownAs::kName);
}

void Console::Buffer(std::string_view bytes) {
  buffered_ += bytes;
  if (buffered_.size() >= kFlushThreshold) Flush();
}

void Console::Emit(std::string_view characters, Source source) {
  // Outside text shown safely on a terminal; everything else as it is.
  const bool shown_safely = source != Source::kProgram && OutputCharset().has_value();
  const TerminalCharset charset = shown_safely ? *OutputCharset() : TerminalCharset::kUtf8;
  const ShownAs as = source == Source::kName ? ShownAs::kName : ShownAs::kText;
  while (!characters.empty()) {
    if (column_ == kWidth) {
      buffered_ += '\n';
      column_ = 0;
    }
    const std::size_t fits = std::min(kWidth - column_, characters.size());
    if (shown_safely) {
      AppendShown(buffered_, characters.substr(0, fits), charset, as);
    } else {
      buffered_ += characters.substr(0, fits);
    }
    column_ += fits;
    characters.remove_prefix(fits);
  }
  if (buffered_.size() >= kFlushThreshold) Flush();
}

}  // namespace mendex
