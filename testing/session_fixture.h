// A patch session over real files in a fresh directory, for driving the program's routines
// directly, and a way to see how a call ended.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "diagnostics/termination.h"
#include "driver/patch_session.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "testing/scripted_system.h"
#include "testing/temp_dir.h"

namespace mendex::testing {

// How a call ended: it returned, the run ended (with its exit status), or a platform operation
// failed (with its number).
struct Ending {
  bool returned = false;
  int exit_status = -1;
  int failure = 0;
};

template <typename Call>
Ending EndingOf(Call call) {
  Ending ending;
  try {
    call();
    ending.returned = true;
  } catch (const RunEnded& end) {
    ending.exit_status = end.exit_status;
  } catch (const PlatformFailure& failure) {
    ending.failure = failure.number;
  }
  return ending;
}

class SessionTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScriptedSystem system_{dir_.fd(), ""};
  Platform platform_{system_};
  PatchSession session_;
};

}  // namespace mendex::testing
