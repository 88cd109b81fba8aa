// mendex: applies a patch file to the compiler's EXE files in the current directory.
#include "diagnostics/outcome.h"
#include "driver/entry.h"
#include "driver/mendex.h"
#include "platform/native_system.h"

int main(int argc, char** argv) {
  mendex::PrepareProcess();
  mendex::NativeSystem system;
  return mendex::RunProgram(system, mendex::CommandLineArguments(argc, argv), "mendex",
                            mendex::kExitUsage, mendex::RunMendexCommand);
}
