// Text between the program's bytes and Windows's UTF-16: names and arguments are bytes of code
// page 437 to the program, console text is UTF-8.
#pragma once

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

}  // namespace mendex
