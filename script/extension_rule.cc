/*
 * Looks for a dot anywhere in the name: "A.B C" stays whole, an empty name becomes ".EXE".
 */
#include "script/extension_rule.h"

namespace mendex {

std::string WithExeExtension(std::string_view name) {
  std::string completed(name);
  if (completed.find('.') == std::string::npos) completed += ".EXE";
  return completed;
}

}  // namespace mendex
