#include "platform/code_page.h"

namespace mendex {

std::string UpperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperCasedChar(c);
  return result;
}

}  // namespace mendex
