// How a call into the program ended, for tests of routines that fail.
#pragma once

#include "platform/failure.h"

namespace mendex::testing {

// How a call ended: it returned, or a platform operation failed (with its number). The run's
// own ends are testing/run_ending.h's.
struct Ending {
  bool returned = false;
  int exit_status = -1;
  int reported = 0;
  int failure = 0;
};

template <typename Call>
Ending EndingOf(Call call) {
  Ending ending;
  try {
    call();
    ending.returned = true;
  } catch (const PlatformFailure& failure) {
    ending.failure = failure.number;
  }
  return ending;
}

}  // namespace mendex::testing
