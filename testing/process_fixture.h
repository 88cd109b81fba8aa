// End-to-end tests: the real mendex binary, run in a fresh directory of real files.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "testing/mendex_process.h"
#include "testing/patch_builder.h"
#include "testing/temp_dir.h"

namespace mendex::testing {

// The lines of a patch file, each ended by a carriage return and a line feed.
inline std::string PatchText(std::initializer_list<std::string> lines) {
  return Patch(lines).Text();
}

class ProcessTest : public ::testing::Test {
 protected:
  ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = "",
                    const ProcessOptions& options = {}) {
    return RunMendexProcess(dir_.path(), arguments, input, options);
  }

  // Runs mendex as Run does, but kills it in the middle of its `write`-th write to a target
  // file (counted from 1): half of that write's bytes reach the file, as when the process is
  // killed or loses its power while the system copies them. False where this system cannot.
  bool RunKilledAtWrite(const std::vector<std::string>& arguments, const std::string& input,
                        int write) {
#ifdef MENDEX_INTERRUPTED_WRITE_SHIM
    ProcessOptions options;
    options.environment = {"LD_PRELOAD=" MENDEX_INTERRUPTED_WRITE_SHIM,
                           "MENDEX_SHIM_WRITE=" + std::to_string(write), "MENDEX_SHIM_SIGNAL=9",
                           "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
    return Run(arguments, input, options).exit_status == 128 + 9;
#else
    static_cast<void>(arguments);
    static_cast<void>(input);
    static_cast<void>(write);
    return false;
#endif
  }

  // Writes FIX.PAT and runs mendex on it.
  ProcessResult RunPatch(const Patch& patch, const std::string& input = "") {
    dir_.Write("FIX.PAT", patch.Text());
    return Run({"FIX.PAT"}, input);
  }

  TempDir dir_;
};

}  // namespace mendex::testing
