// How a call into the program ended, for tests of routines that end the run or fail.
#pragma once

#include "platform/failure.h"
#include "platform/run_end.h"

namespace mendex::testing {

// How a call ended: it returned, the run ended (with its exit status and the number it
// reported), or a platform operation failed (with its number).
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
  } catch (const RunEnded& end) {
    ending.exit_status = end.exit_status;
    ending.reported = end.error_number;
  } catch (const PlatformFailure& failure) {
    ending.failure = failure.number;
  }
  return ending;
}

}  // namespace mendex::testing
