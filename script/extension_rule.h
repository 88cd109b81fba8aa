// Target file names as the X and P lines give them.
#pragma once

#include <string>
#include <string_view>

namespace mendex {

// A name without any "." gets ".EXE"; any other is used exactly as written, blanks and all.
std::string WithExeExtension(std::string_view name);

}  // namespace mendex
