// Applying the pending patch block to the selected target files.
#pragma once

#include "diagnostics/outcome.h"
#include "session/patch_session.h"
#include "session/run_files.h"

namespace mendex {

// Checks the pending block (its counts and checksum), tests each selected present target file
// for the new bytes already being there, checks the old bytes of the others, then writes the
// new bytes where they are not there, clears the block, and returns what it did to each file.
// Called only while a block is pending.
//
// A block is applied whole or not at all. Every check and read of both files comes before the
// first write, and every byte the block writes is read first, so a failing check or a block
// that reaches beyond the end of a file writes nothing; just before the first write each file
// is checked to reach that far still, so that no file grows. If a write fails, the bytes of the
// block already written, in either file, are written back as they were before the run ends.
// The signals that interrupt a run are held from the first write to the last.
//
// What a run that dies mid-block (killed outright, or with the machine) leaves is finished by
// the next run of the same patch file, where the record of the cut run names the file and the
// file holds what those writes can leave (engine/cut_block.h).
//
// Ends the run (RunEnded): a block that fails its counts or checksum is a patch data error; a
// file whose old bytes differ (with MatchRequired 1) is refused as not the expected build; a
// failed read or write is a failure of the system. The end carries the block's outcome so far:
// the file refused, or the one that failed after those already reported present.
BlockOutcome ApplyPendingBlock(PatchSession& session, RunFiles& files);

}  // namespace mendex
