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

  // Writes FIX.PAT and runs mendex on it.
  ProcessResult RunPatch(const Patch& patch, const std::string& input = "") {
    dir_.Write("FIX.PAT", patch.Text());
    return Run({"FIX.PAT"}, input);
  }

  TempDir dir_;
};

}  // namespace mendex::testing
