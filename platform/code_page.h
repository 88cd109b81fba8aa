// Letter case in the console code page (437): the patch file name, every non-comment line and
// the Y/N answers are upper-cased with this rule, and file names are matched with it.
#pragma once

#include <string>
#include <string_view>

namespace mendex {

// a-z become A-Z, and the seven accented small letters of code page 437 that have capitals
// there become those capitals. Every other byte is returned unchanged.
char UpperCasedChar(char c);

std::string UpperCased(std::string_view text);

}  // namespace mendex
