// The words of a run's end and of a failure of the system: the one place mendex's console, its
// standard error, mendex-make and its check take them from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "diagnostics/outcome.h"
#include "platform/failure.h"
#include "session/patch_session.h"

namespace mendex {

// What error `number` (a patch data error or a failure of the system) means, in a few words.
std::string MeaningOf(int number);
// What `failure` is: the system's own words for it where it gave them, else its number's.
std::string WordsOf(const PlatformFailure& failure);
// Why a run that ends at `end` ends, in words, with the values it concerns (those from the
// patch file quoted): what standard error and mendex-make --check both say. The file the end
// concerns (`end.file`) is not in it. With `differences`, a refused block's reason tells where
// its old bytes differ.
std::string ReasonOf(const PatchSession& session, const RunEnd& end, bool differences = true);
// Where the end of a run is one that mendex-make --check tells more of (a mistake in the patch
// file, or a file it refuses), the line that shows the way there, for the patch file `typed`:
// "mendex-make --check FIX.PAT lists every problem at once". Nothing for the other ends.
std::optional<std::string> WayToTheCheck(const std::string& typed, const RunEnd& end);
// Why a block passed over a file the P line selects (`kind`, kNotPresent or kNotListed):
// "passed over: not present".
const char* PassedOverWords(FileOutcome::Kind kind);
// "at offset 1026 the M line gives 250, the file holds 240"
std::string DifferenceOf(const ByteDifference& difference);

// What --check says of a patch file whose first byte is code 26: the error at its line 1, and
// why mendex's run stops there.
std::string StartsWithEndOfFile();
std::string StopsAtEndOfFile();

// Why --reverse cannot undo the block at `line`: a value that is neither a byte nor 256; a byte
// it changes at `offset` whose old value it does not give; old bytes it does not require, so
// that they need not have been there; or a block that meets the one at `earlier` in `file`.
std::string ValueOutsideTheList(int line);
std::string UnknownOldByte(int line, std::int64_t offset);
std::string OldBytesNotRequired(int line);
std::string BlocksThatMeet(int earlier, int line, const std::string& file);
// The first line of the reverse of the patch file `name`, its control characters shown as "?".
std::string UndoingComment(const std::string& name);

// Why mendex-make cannot read a file it is given, by the failure's `number`: "no such file".
std::string WhyItCannotBeRead(int number);
// Why mendex-make cannot write its patch file: the system's words, else that it refuses.
std::string WhyItCannotBeWritten(const PlatformFailure& failure);

}  // namespace mendex
