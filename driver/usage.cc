#include "driver/usage.h"

#include <string>

#include "session/patch_session.h"

namespace mendex {

bool ShowUsageOrVersion(Platform& platform, std::string_view command_tail) {
  Console& console = platform.console;
  if (command_tail == "--version") {
    console.PrintLine("mendex " + std::string(kProgramVersion));
  } else if (command_tail == "--help") {
    for (const char* line : {
             "Usage: mendex [PATCHFILE]",
             "",
             "Applies a patch file of corrections to the Korvex EXE files in the current",
             "directory, after checking that they are the build the patch file was made for.",
             "Without PATCHFILE, mendex asks for its name.",
             "",
             "  mendex --help       show this text",
             "  mendex --version    show the version",
             "",
             "A file really named --help is ./--help. The manual, man mendex, explains the",
             "patch file format and every message the program prints.",
         }) {
      console.PrintLine(line);
    }
  } else {
    return false;
  }
  console.Flush();
  return true;
}

}  // namespace mendex
