// What the program uses of the operating system during one run: the console and the open
// files, both keeping their own state, over one System.
#pragma once

#include "platform/console.h"
#include "platform/file_table.h"
#include "platform/system.h"

namespace mendex {

struct Platform {
  explicit Platform(System& os) : system(os), console(os), files(os) {}

  System& system;
  Console console;
  FileTable files;
};

}  // namespace mendex
