// Where the blocks of a patch file stand in one of its targets, read from the patch file's lines
// ahead of the run: what the record of an interrupted run may find changed in a file that is
// still the one that run found (session/run_files.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "session/run_record.h"

namespace mendex {

// The places of the blocks of the patch file `path` (which must be the file `identity`) in the
// target that its X and P lines call by one of `names`: for each block on a P line that names
// it (first or second), the bytes from the block's offset on, as many as the larger of its two
// counts, with the line of its S line; in the order of the patch file. The lines are read as a
// run reads them, and only as far as a run reads them: to the END line, or to a line a run
// would stop at, beyond which no run writes. Nothing where the patch file cannot be read as
// that file.
std::optional<std::vector<BlockPlace>> BlockPlacesIn(Files& files, const std::string& path,
                                                     const FileIdentity& identity,
                                                     const std::vector<std::string>& names);

}  // namespace mendex
