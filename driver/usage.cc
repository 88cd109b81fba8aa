#include "driver/usage.h"

#include <string>

#include "platform/native_manual.h"
#include "session/patch_session.h"

namespace mendex {

// The adjacent literals join into one string. Each keeps its closing newline, because
// ShowUsageOrVersion prints only what stands before one.
const char* const kVersionNotice =
    "Copyright (c) 2026 the mendex authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

namespace {

// The last lines of the usage: where the manual is read on the system the program is built for.
void ShowWhereTheManualIs(Console& console) {
  if (kManualBesideTheProgram) {
    console.PrintLine(
        "The manual, mendex.txt beside mendex.exe, explains the patch file format and");
    console.PrintLine("every message the program prints.");
  } else {
    console.PrintLine(
        "The manual, man mendex, explains the patch file format and every message the");
    console.PrintLine("program prints.");
  }
}

}  // namespace

void ShowUsageOrVersion(Console& console, bool help) {
  if (!help) {
    console.PrintLine("mendex " + std::string(kProgramVersion));
    std::string notice = kVersionNotice;
    for (std::size_t end; (end = notice.find('\n')) != std::string::npos;
         notice.erase(0, end + 1)) {
      console.PrintLine(notice.substr(0, end));
    }
    console.Flush();
    return;
  }
  for (const char* line : {
           "Usage: mendex [OPTION]... [PATCHFILE]",
           "",
           "Applies a patch file of corrections to the Korvex EXE files in the current",
           "directory, after checking that they are the build the patch file was made for.",
           "Without PATCHFILE, mendex asks for its name. The words after the options are",
           "the name, blanks and all; a name that starts with - comes after --.",
           "",
           "  -y, --yes        answer Y to every question (the answers are shown)",
           "  -n, --dry-run    do the whole run, but write, create and delete nothing",
           "  -v, --verbose    tell on standard error what each block does to each file",
           "  -b, --backup     copy each file to NAME.orig before its first change;",
           "                   an existing NAME.orig is kept",
           "      --all-or-nothing",
           "                   write the changes only once the whole run has completed;",
           "                   a run that ends early writes nothing",
           "  -C, --directory=DIR",
           "                   run in DIR, as if mendex had been started there",
           "  -h, --help       show this text",
           "  -V, --version    show the version",
           "",
           "Exit status: 0 when the patch sequence is complete, 1 when the run was ended",
           "without an error number (a refused file, the answer N), 2 after a numbered",
           "error, or for a command line that cannot be read.",
           "",
           "mendex stops at the first mistake of a patch file; mendex-make --check PATCHFILE",
           "lists every problem at once, each at its line, and what mendex would do here.",
           "",
       }) {
    console.PrintLine(line);
  }
  ShowWhereTheManualIs(console);
  console.Flush();
}

}  // namespace mendex
