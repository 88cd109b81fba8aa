// mendex-make: makes a patch file from original and fixed EXE files, or checks one.
#include "driver/mendex_make.h"
#include "platform/native_system.h"

int main(int argc, char** argv) {
  mendex::PrepareProcess();
  mendex::NativeSystem system;
  const auto arguments = mendex::CommandLineArguments(argc, argv);
  if (!arguments) {
    system.WriteError(
        "mendex-make: an argument holds a character that code page 437 cannot hold\n");
    return mendex::kMakeUsage;
  }
  const int status = mendex::RunMendexMake(system, *arguments);
  mendex::FinishProcess(system);
  return status;
}
