// mendex-make: makes a patch file from original and fixed EXE files, or checks one.
#include <string>
#include <vector>

#include "driver/mendex_make.h"
#include "platform/posix_system.h"

int main(int argc, char** argv) {
  mendex::PrepareProcess();
  mendex::PosixSystem system;
  return mendex::RunMendexMake(system, std::vector<std::string>(argv + 1, argv + argc));
}
