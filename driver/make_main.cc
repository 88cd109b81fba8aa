// mendex-make: makes a patch file from original and fixed EXE files, or checks one.
#include <csignal>
#include <string>
#include <vector>

#include "driver/mendex_make.h"
#include "platform/posix_system.h"

int main(int argc, char** argv) {
  mendex::OpenMissingStandardStreams();
  std::signal(SIGPIPE, SIG_IGN);  // a closed output is a failure to report, not a kill
  mendex::PosixSystem system;
  return mendex::RunMendexMake(system, std::vector<std::string>(argv + 1, argv + argc));
}
