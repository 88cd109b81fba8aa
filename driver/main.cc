// mendex: applies a patch file to the compiler's EXE files in the current directory.
#include <string>
#include <vector>

#include "driver/mendex.h"
#include "platform/posix_system.h"

int main(int argc, char** argv) {
  mendex::PrepareProcess();
  mendex::PosixSystem system;
  return mendex::RunMendexCommand(system, std::vector<std::string>(argv + 1, argv + argc));
}
