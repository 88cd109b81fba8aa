// mendex-make: makes a patch file from original and fixed EXE files, or checks one.
#include "driver/entry.h"
#include "driver/mendex_make.h"
#include "platform/native_system.h"

int main(int argc, char** argv) {
  mendex::PrepareProcess();
  mendex::NativeSystem system;
  return mendex::RunProgram(system, mendex::CommandLineArguments(argc, argv), "mendex-make",
                            mendex::kMakeUsage, mendex::RunMendexMake);
}
