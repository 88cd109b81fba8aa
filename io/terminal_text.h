// Text from outside the program (the patch file's lines, its name, the names of files) as it
// may reach a standard stream: a pipe or a file gets its bytes as they are; a terminal gets it
// shown safely, so that no byte of it can drive the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/system.h"

namespace mendex {

enum class Stream { kOutput, kError };

// The character set in which `stream` shows outside text, or nothing when it is no terminal.
std::optional<TerminalCharset> CharsetOf(Streams& streams, Stream stream);

// `text` as it may be written to `stream`, shown `as` text or as a name (a message that holds
// names is shown as one).
std::string ShownOn(Streams& streams, Stream stream, std::string_view text,
                    ShownAs as = ShownAs::kText);

}  // namespace mendex
