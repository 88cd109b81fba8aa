#include "platform/code_page.h"

#include <array>

namespace mendex {
namespace {

// The 256 characters of code page 437. Bytes 32 to 126 are ASCII; 7, 9, 10 and 13 are left to
// the terminal; byte 0 showed as a blank.
constexpr std::array<const char*, 256> kCp437 = {
    " ", "☺", "☻",  "♥", "♦", "♣", "♠", "\a", "◘", "\t", "\n", "♂", "♀",  "\r", "♫", "☼",       //
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨",  "↑", "↓",  "→",  "←", "∟",  "↔",  "▲", "▼",       //
    " ", "!", "\"", "#", "$", "%", "&", "'",  "(", ")",  "*",  "+", ",",  "-",  ".", "/",       //
    "0", "1", "2",  "3", "4", "5", "6", "7",  "8", "9",  ":",  ";", "<",  "=",  ">", "?",       //
    "@", "A", "B",  "C", "D", "E", "F", "G",  "H", "I",  "J",  "K", "L",  "M",  "N", "O",       //
    "P", "Q", "R",  "S", "T", "U", "V", "W",  "X", "Y",  "Z",  "[", "\\", "]",  "^", "_",       //
    "`", "a", "b",  "c", "d", "e", "f", "g",  "h", "i",  "j",  "k", "l",  "m",  "n", "o",       //
    "p", "q", "r",  "s", "t", "u", "v", "w",  "x", "y",  "z",  "{", "|",  "}",  "~", "⌂",       //
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç",  "ê", "ë",  "è",  "ï", "î",  "ì",  "Ä", "Å",       //
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù",  "ÿ", "Ö",  "Ü",  "¢", "£",  "¥",  "₧", "ƒ",       //
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º",  "¿", "⌐",  "¬",  "½", "¼",  "¡",  "«", "»",       //
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖",  "╕", "╣",  "║",  "╗", "╝",  "╜",  "╛", "┐",       //
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟",  "╚", "╔",  "╩",  "╦", "╠",  "═",  "╬", "╧",       //
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫",  "╪", "┘",  "┌",  "█", "▄",  "▌",  "▐", "▀",       //
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ",  "Φ", "Θ",  "Ω",  "δ", "∞",  "φ",  "ε", "∩",       //
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈",  "°", "∙",  "·",  "√", "ⁿ",  "²",  "■", "\u00a0",  //
};

// The look-alikes of code page 437's box-drawing characters, from 0xB0 to 0xDF.
constexpr char kBoxLookAlikes[] =
    "###|++++++|+++++"   // B0-BF: shades, then the right-hand joints and corners
    "++++-++++++++=++"   // C0-CF
    "+++++++++++#####";  // D0-DF: the last joints and corners, then the blocks

}  // namespace

char AsciiLookAlike(unsigned char code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  if (code >= 0xB0 && code <= 0xDF) return kBoxLookAlikes[code - 0xB0];
  return '?';
}

// The pictures code page 437 has for the four control bytes that text leaves to the terminal.
std::string_view PictureOfControl(unsigned char code) {
  switch (code) {
    case '\a':
      return "•";
    case '\t':
      return "○";
    case '\n':
      return "◙";
    case '\r':
      return "♪";
    default:
      return Cp437Character(code);
  }
}

void AppendShown(std::string& out, std::string_view text, TerminalCharset charset, ShownAs as) {
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (charset == TerminalCharset::kUtf8) {
      out += as == ShownAs::kName ? PictureOfControl(code) : Cp437Character(code);
    } else {
      out += AsciiLookAlike(code);
    }
  }
}

std::string_view Cp437Character(unsigned char code) { return kCp437[code]; }

std::string UpperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperCasedChar(c);
  return result;
}

}  // namespace mendex
