// Applying the pending patch block to the selected target files.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "session/patch_session.h"

namespace mendex {

// What applying a block did to each file that took part, for a caller that shows it. It is
// filled in as the block goes, so that it also tells on which file a block that ended the run
// ended it.
struct BlockReport {
  struct File {
    std::string name;
    bool already_present = false;  // every compared new byte was there before the block
    bool written = false;          // bytes of the block were written to it
    bool finished = false;         // it held the block cut short by an earlier run
  };
  std::vector<File> files;  // in the order they took part
  int reading = -1;         // the file whose bytes were read last
  int refused = -1;         // the file refused as not the expected one
};

// Checks the pending block (its counts and checksum), tests each selected present target file
// for the new bytes already being there, checks the old bytes of the others, then writes the
// new bytes or reports the block as already present, and clears the block state. Called only
// while a block is pending.
//
// A block is applied whole or not at all. Every check and read of both files comes before the
// first write, and every byte the block writes is read first, so a failing check or a block
// that reaches beyond the end of a file writes nothing; just before the first write each file
// is checked to reach that far still, so that no file grows. If a write fails, the bytes of the
// block already written, in either file, are written back as they were before the failure is
// passed on. The signals that interrupt a run are held from the first write to the last.
//
// What a run that dies mid-block (killed outright, or with the machine) leaves is mended by the
// next: a file whose old bytes differ only where it holds the block's new bytes holds this very
// block cut short. It passes the old-byte check, is written whole, and standard error says so.
//
// May end the run: a block that fails its counts or checksum is a patch data error, a file
// whose old bytes differ (with MatchRequired 1) is refused as not the expected one, and a failed
// read or write is a platform failure.
void ApplyPendingBlock(PatchSession& session, Platform& platform, BlockReport* report = nullptr);

}  // namespace mendex
