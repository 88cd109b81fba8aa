// Letter case in the console code page (437): the patch file name, every non-comment line and
// the Y/N answers are upper-cased with this rule, and file names are matched with it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace mendex {

namespace code_page_internal {

constexpr std::array<char, 256> UpperCaseTable() {
  std::array<char, 256> table{};
  for (std::size_t code = 0; code < 256; ++code) table[code] = static_cast<char>(code);
  for (std::size_t code = 'a'; code <= 'z'; ++code)
    table[code] = static_cast<char>(code - 'a' + 'A');
  // The small letters of code page 437 whose capitals are there too.
  table[0x84] = static_cast<char>(0x8E);  // a umlaut
  table[0x94] = static_cast<char>(0x99);  // o umlaut
  table[0x81] = static_cast<char>(0x9A);  // u umlaut
  table[0x82] = static_cast<char>(0x90);  // e acute
  table[0xA4] = static_cast<char>(0xA5);  // n tilde
  table[0x86] = static_cast<char>(0x8F);  // a ring
  table[0x87] = static_cast<char>(0x80);  // c cedilla
  return table;
}

inline constexpr std::array<char, 256> kUpperCase = UpperCaseTable();

}  // namespace code_page_internal

// a-z become A-Z, and the seven accented small letters of code page 437 that have capitals
// there become those capitals. Every other byte is returned unchanged.
inline char UpperCasedChar(char c) {
  return code_page_internal::kUpperCase[static_cast<unsigned char>(c)];
}

std::string UpperCased(std::string_view text);

// Whether `a` and `b` are the same text once upper-cased.
inline bool SameUpperCased(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCasedChar(a[i]) != UpperCasedChar(b[i])) return false;
  }
  return true;
}

// The character sets in which text from outside the program is shown on a terminal: a UTF-8
// terminal gets the characters of code page 437, any other plain ASCII.
enum class TerminalCharset { kUtf8, kAscii };

// How the console of code page 437 showed byte `code`, in UTF-8: the letters, lines and symbols
// of bytes 128 to 255, and a glyph for each control byte 0 to 31 and 127 (ESC as a left arrow),
// so that no byte of a patch file can make a terminal do anything. TAB, LF, CR and BEL do what
// they always did and come back as they are; so does the rest of ASCII.
std::string_view Cp437Character(unsigned char code);

// Byte `code` in plain ASCII: printable ASCII as it is, the lines of code page 437's boxes as
// "-", "=", "|" and "+", its shades and blocks as "#", and every other byte (every control
// character among them) as "?".
char AsciiLookAlike(unsigned char code);

// What outside text is: text (a comment, a line of the patch file), whose TAB, LF, CR and BEL
// do on a UTF-8 terminal what they always did; or a name, or a message that holds one, in
// which every control byte is shown as its picture, since no name means one to act.
enum class ShownAs { kText, kName };

// Appends `text` to `out` as a terminal of `charset` may show it: one character for every byte,
// and never a byte that the terminal would take as a control (no ESC, no C0 or C1 control
// beyond TAB, LF, CR and BEL of text in UTF-8, none at all in ASCII).
void AppendShown(std::string& out, std::string_view text, TerminalCharset charset,
                 ShownAs as = ShownAs::kText);

}  // namespace mendex
