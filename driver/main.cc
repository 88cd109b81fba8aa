// mendex: applies a patch file to the compiler's EXE files in the current directory.
#include <csignal>

#include "driver/mendex.h"
#include "platform/posix_system.h"

int main(int argc, char** argv) {
  mendex::OpenMissingStandardStreams();
  // Output to a closed pipe becomes a failure that ends the run in order, with files closed,
  // rather than a signal that kills the program.
  std::signal(SIGPIPE, SIG_IGN);
  mendex::PosixSystem system;
  return mendex::RunMendex(system, mendex::CommandTail(argc, argv));
}
