#include "io/terminal_text.h"

namespace mendex {

std::optional<TerminalCharset> CharsetOf(System& system, Stream stream) {
  const bool terminal =
      stream == Stream::kOutput ? system.OutputIsTerminal() : system.ErrorIsTerminal();
  if (!terminal) return std::nullopt;
  return system.TerminalShowsUtf8() ? TerminalCharset::kUtf8 : TerminalCharset::kAscii;
}

std::string ShownOn(System& system, Stream stream, std::string_view text) {
  const std::optional<TerminalCharset> charset = CharsetOf(system, stream);
  if (!charset) return std::string(text);
  std::string shown;
  AppendShown(shown, text, *charset);
  return shown;
}

}  // namespace mendex
