#include "driver/entry.h"

namespace mendex {

std::string UnreadableArgumentWords(std::string_view program,
                                    const ProgramArguments::Unreadable& argument) {
  return std::string(program) + ": " + argument.shown + ": the argument holds " +
         argument.character +
         ", a character that code page 437, the patch files' own, cannot hold: name the file by "
         "a path without it\n";
}

}  // namespace mendex
