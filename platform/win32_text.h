// Text between the program's bytes and Windows's UTF-16: names, arguments and typed lines are
// bytes of code page 437 to the program, its own console text is UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mendex {

inline constexpr unsigned kCodePage437 = 437;
inline constexpr unsigned kCodePageUtf8 = 65001;

// `bytes`, read in `code_page`, as UTF-16.
std::wstring Widened(std::string_view bytes, unsigned code_page);

// `wide` in code page 437, or nothing when a character of it has no place there.
std::optional<std::string> Narrowed(const std::wstring& wide);

// `wide` as a message names it, where code page 437 cannot hold it: in UTF-8, which a console
// shows as the characters they are and a file holds as they are, with every control character
// as "?", so that nothing of it can drive a console.
std::string ShownUtf8(std::wstring_view wide);

// The first character of `wide` that code page 437 lacks, in UTF-8; empty where it lacks none.
std::string FirstCharacterCodePage437Lacks(std::wstring_view wide);

// A typed line in code page 437, as the program reads names: a character that code page 437
// lacks becomes "?", which no name of a patch file holds.
std::string TypedBytes(const std::wstring& wide);

// Bytes written to a console, as the console is to show them: UTF-8 where they are UTF-8 (the
// program's own text, and text from outside as the program shows it), and every byte that is
// not part of a character of UTF-8 as its character of code page 437 (a typed name echoed in
// a message, which is bytes of code page 437), so that "\x84pfel.pat" shows as its a umlaut,
// never as a replacement character.
std::wstring ConsoleText(std::string_view bytes);

// How much of `bytes` a console can be given now: all but a character of UTF-8 that the end
// cuts short, which waits for the rest of it.
std::size_t WholeCharactersLength(std::string_view bytes);

}  // namespace mendex
