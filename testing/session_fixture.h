// A patch session over real files in a fresh directory, for driving the program's routines
// directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "session/patch_session.h"
#include "testing/ending.h"
#include "testing/fault_system.h"
#include "testing/scripted_system.h"
#include "testing/temp_dir.h"

namespace mendex::testing {

class SessionTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScriptedSystem system_{dir_.folder(), ""};
  FaultSystem faults_{system_};
  Platform platform_{faults_};
  PatchSession session_;
};

}  // namespace mendex::testing
