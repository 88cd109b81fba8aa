// The changes of a run that writes all of them or none (--all-or-nothing): the run goes over a
// MemorySystem that reads through to the disk and holds every write, and only once it has
// completed are its changes written to the disk, each stretch of written bytes in one write.
//
// Before anything is written, every file is checked to be still what the run saw: the same
// file under its name, as long as it was, and holding the bytes the run found there. Then the
// record of the run names each file (as a run that writes block by block has it named), the
// copies of -b are made, and the stretches are written with the signals held. A write that
// fails puts back every stretch written before it, in every file: the files are then as they
// were. Only where that too fails is a file left changed, and the record keeps it named, so
// that the next run of the patch file finishes what was begun.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "io/memory_system.h"
#include "platform/system.h"
#include "session/run_record.h"

namespace mendex {

class HeldChanges {
 public:
  // The run's files are held in `held`, which reads through to the files of `disk`, written
  // with its signals held. With `keep_copies`, each file is copied to NAME.orig before its
  // first change (on the disk, at the commit). Notes for the user (what the record cannot do)
  // go to `tell`.
  HeldChanges(Host disk, MemoryFiles& held, bool keep_copies,
              std::function<void(const std::string&)> tell);

  // Writes to the disk what the run wrote to the files `seen`, the targets it had present;
  // `patch_path` names the patch file on the record, and it must still be the file
  // `patch_identity`. The folder is held first. `may_be_half_written` tells the files the
  // record names as an interrupted run's, which are not copied. A failure is thrown once what
  // had been written is put back.
  void Commit(const std::vector<FileSeen>& seen, const std::string& patch_path,
              const FileIdentity& patch_identity,
              const std::function<bool(const FileIdentity&)>& may_be_half_written);
  // Whether -b asked for copies, which are made at the commit.
  bool KeepsCopies() const { return keep_copies_; }

  // A commit failed, and what it had written could not all be put back.
  bool LeftChanges() const { return left_changes_; }
  // The commit wrote every change, each file whole and on the disk: these files.
  const std::vector<std::string>& Written() const { return written_; }
  bool Committed() const { return committed_; }
  // The copies of -b the commit made, kept whatever became of it: each holds its file as the
  // run found it.
  const std::vector<std::string>& CopiesMade() const { return copies_made_; }

 private:
  using Change = MemoryFiles::DiskChange;

  // Fails where a file is no longer the one the run checked, or no longer holds its bytes.
  void RequireUnchanged(const std::vector<Change>& changes);
  // Writes every stretch; on a failure, puts back what was written and throws.
  void WriteAll(const std::vector<Change>& changes);
  // Makes the copies of -b and names each file on the record, then writes.
  void CopyRecordAndWrite(const std::vector<Change>& changes, RunRecord& record,
                          const FileIdentity& patch_identity,
                          const std::function<bool(const FileIdentity&)>& may_be_half_written);
  // Puts back the first `count` stretches of `changes`, in order of writing; false where a
  // write of them fails.
  bool PutBack(const std::vector<Change>& changes, std::size_t count);

  Files& disk_;
  Signals& signals_;
  MemoryFiles& held_;
  bool keep_copies_;
  std::function<void(const std::string&)> tell_;
  bool left_changes_ = false;
  bool committed_ = false;
  std::vector<std::string> written_;
  std::vector<std::string> copies_made_;
};

}  // namespace mendex
