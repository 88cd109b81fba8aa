// Where a file holds bytes nearly as a patch file gives them: for a signature that a file lacks,
// the place that a value or two mistyped in its F lines would explain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/file_source.h"

namespace mendex {

struct NearMatch {
  std::int64_t offset = 0;             // where in the file it starts
  std::vector<std::size_t> differing;  // the positions in the wanted bytes that differ, from 0
};

// The place of `file` that holds `wanted` (not empty) with the fewest bytes differing, and at
// most `most_differing` (at least 1) of them, the first of several; nothing where none does,
// or where the file holds `wanted` whole. The file is read a piece at a time.
std::optional<NearMatch> NearestMatch(const FileSource& file, std::string_view wanted,
                                      std::size_t most_differing);

}  // namespace mendex
