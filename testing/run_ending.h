// How a call into the program's routines ended, the end of a run among the ways.
#pragma once

#include <optional>

#include "diagnostics/outcome.h"
#include "testing/ending.h"

namespace mendex::testing {

// As Ending; where the run ended, `end` says how.
struct RunEnding : Ending {
  std::optional<RunEnd> end;
};

template <typename Call>
RunEnding RunEndingOf(Call call) {
  RunEnding ending;
  try {
    static_cast<Ending&>(ending) = EndingOf(call);
  } catch (const RunEnded& ended) {
    ending.exit_status = ended.end.exit_status();
    ending.reported = ended.end.number;
    ending.end = ended.end;
  }
  return ending;
}

}  // namespace mendex::testing
