#include "platform/code_page.h"

namespace mendex {

char UpperCasedChar(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code >= 'a' && code <= 'z') return static_cast<char>(code - 'a' + 'A');
  switch (code) {
    case 0x84:
      return static_cast<char>(0x8E);  // a umlaut
    case 0x94:
      return static_cast<char>(0x99);  // o umlaut
    case 0x81:
      return static_cast<char>(0x9A);  // u umlaut
    case 0x82:
      return static_cast<char>(0x90);  // e acute
    case 0xA4:
      return static_cast<char>(0xA5);  // n tilde
    case 0x86:
      return static_cast<char>(0x8F);  // a ring
    case 0x87:
      return static_cast<char>(0x80);  // c cedilla
    default:
      return c;
  }
}

std::string UpperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperCasedChar(c);
  return result;
}

}  // namespace mendex
