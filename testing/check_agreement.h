// What mendex does in a folder, and what mendex-make --check says it would do in a copy of that
// folder, each brought to one form so that the two can be held side by side: the outcome of
// every block for every file reached, and how the run ends.
#pragma once

#include <set>
#include <string>
#include <tuple>

#include "testing/mendex_process.h"

namespace mendex::testing {

struct RunOutcome {
  // (line of the block's S line, file, what happened: write, present, checked, nothing,
  // refused, passed over), for every block the run reached.
  std::set<std::tuple<int, std::string, std::string>> blocks;
  std::string end;  // "complete", "none here", or "stop" with " error N" when a number is told
};

// mendex -y -v FIX.PAT, as it ran.
RunOutcome OutcomeOfMendex(const ProcessResult& run);
// mendex-make --check FIX.PAT, as it predicts.
RunOutcome OutcomeOfCheck(const ProcessResult& check);

// Runs both in copies of `files` and `patch` and returns them, mendex's first.
std::pair<RunOutcome, RunOutcome> RunBoth(
    const std::vector<std::pair<std::string, std::string>>& files, const std::string& patch);

}  // namespace mendex::testing
