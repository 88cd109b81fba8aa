#include "io/terminal_text.h"

namespace mendex {

std::optional<TerminalCharset> CharsetOf(Streams& streams, Stream stream) {
  const bool terminal =
      stream == Stream::kOutput ? streams.OutputIsTerminal() : streams.ErrorIsTerminal();
  if (!terminal) return std::nullopt;
  return streams.TerminalShowsUtf8() ? TerminalCharset::kUtf8 : TerminalCharset::kAscii;
}

std::string ShownOn(Streams& streams, Stream stream, std::string_view text, ShownAs as) {
  const std::optional<TerminalCharset> charset = CharsetOf(streams, stream);
  if (!charset) return std::string(text);
  std::string shown;
  AppendShown(shown, text, *charset, as);
  return shown;
}

}  // namespace mendex
