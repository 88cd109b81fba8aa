// A patch session over real files in a fresh directory, for driving the program's routines
// directly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/patch_session.h"
#include "session/run_files.h"
#include "testing/fault_system.h"
#include "testing/run_ending.h"
#include "testing/scripted_system.h"
#include "testing/temp_dir.h"

namespace mendex::testing {

class SessionTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScriptedSystem system_{dir_.folder(), ""};
  FaultSystem faults_{system_};
  std::vector<std::string> notes_;  // what the record of the run tells
  RunFiles files_{faults_, [this](const std::string& note) { notes_.push_back(note); }};
  PatchSession session_;
};

}  // namespace mendex::testing
