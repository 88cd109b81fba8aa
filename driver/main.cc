// mendex: applies a patch file to the compiler's EXE files in the current directory.
#include "diagnostics/outcome.h"
#include "driver/mendex.h"
#include "platform/native_system.h"

int main(int argc, char** argv) {
  mendex::PrepareProcess();
  mendex::NativeSystem system;
  const auto arguments = mendex::CommandLineArguments(argc, argv);
  if (!arguments) {
    system.WriteError("mendex: an argument holds a character that code page 437 cannot hold\n");
    return mendex::kExitUsage;
  }
  const int status = mendex::RunMendexCommand(system, *arguments);
  mendex::FinishProcess(system);
  return status;
}
