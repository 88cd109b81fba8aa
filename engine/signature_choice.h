// The signature of a patch file made from original and fixed files: bytes that every one of
// them holds, so that the signature check passes before the patch and after it, and that tell
// the build the patch was made for from any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_source.h"

namespace mendex {

// The bytes every file of a format starts with, which no signature is taken from.
inline constexpr std::int64_t kFormatHeader = 512;

// A run of `original` that `fixed` holds at the same place, and that each of `others` (the
// other files of the patch, originals and fixed) holds somewhere: 48 bytes when there are no
// others, 16 when there are (what several files share is shorter), and each
// - not within the first kFormatHeader bytes, when the file is longer than that: the format's
//   header, which every program of its kind shares, tells nothing of the build;
// - varied: at least 8 distinct byte values in each 16 of it, not padding or a table of zeros;
// - as close as possible to `first_change`, the first byte the patch changes, where the code
//   is the build's own.
// Failing such a run, one of 16 bytes (for one pair), then one of 8 bytes with at least 6
// distinct values. Nothing when there is none.
//
// With others, the runs held against them are those near the first change and, failing those,
// runs spread over the whole file; a run the files share only elsewhere, shorter than the
// spacing of those, may be missed. The files are read in pieces: time is linear in their size,
// and memory at most some 60 MiB, however large they are.
std::optional<std::string> ChooseSignature(const FileSource& original, const FileSource& fixed,
                                           std::int64_t first_change,
                                           const std::vector<const FileSource*>& others);

// Whether every one of `files` holds `run` somewhere; each is read once, in pieces.
bool EveryFileHolds(const std::vector<const FileSource*>& files, std::string_view run);

}  // namespace mendex
