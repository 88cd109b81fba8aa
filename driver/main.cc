// mendex: applies a patch file to the compiler's EXE files in the current directory.
#include "driver/mendex.h"
#include "platform/posix_system.h"

int main(int argc, char** argv) {
  mendex::PrepareProcess();
  mendex::PosixSystem system;
  return mendex::RunMendex(system, mendex::CommandTail(argc, argv));
}
