// The files of a patch run and the rules they keep: which number holds which file, where each
// may be found, what is never a target, the copies that -b keeps, and the record of the run.
//
// The patch file may be anywhere the user's name leads, and is only read. Target files stay in
// the current folder: their names hold no "/" (nor, on Windows, "\" or ":"), and every link on
// the way must stay inside. A target is never the patch file itself, nor the record of a run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_table.h"
#include "platform/system.h"
#include "session/held_changes.h"
#include "session/patch_session.h"
#include "session/run_record.h"

namespace mendex {

// What each file number holds.
enum FileRole : FileNumber {
  kPatchFile = 1,
  kFirstTargetFile = 2,
  kSecondTargetFile = 3,
  kProbeFile = 4,  // a name of the X line, while it is checked
};

class RunFiles {
 public:
  // Notes about the record (what it cannot do for this run) go to `tell`, a line each.
  RunFiles(System& system, std::function<void(const std::string&)> tell);

  System& system() { return system_; }
  // The open files, for reading and writing them.
  FileTable& table() { return table_; }
  RunRecord& record() { return record_; }

  // Whether the patch file `name` is present, as FileTable::Probe tells; it is left open. The
  // record of a run is no patch file, under whatever name (failure 75).
  bool ProbePatchFile(const std::string& name);
  // Whether `name`, in any letter case as a probe finds it, is an empty regular file, or a link
  // to one: a probe takes it for a missing one.
  bool IsEmptyFile(const std::string& name);
  // Opens the patch file `name` for reading its lines.
  void OpenPatchFile(const std::string& name);
  // Whether the X line's name `name` is a file that is present, as FileTable::Probe tells; it
  // is left open as kProbeFile.
  bool ProbeTarget(const std::string& name);
  // Opens the target `name` as `number`, for reading and writing.
  void OpenTarget(FileNumber number, const std::string& name);
  // From now on no target is present: the rest of the patch file is checked as text only.
  void GoWithoutTargets() { without_targets_ = true; }

  // The run's files are held in memory, and `held` writes the changes to the disk once the
  // run completes (--all-or-nothing).
  void HoldChanges(HeldChanges& held) { held_ = &held; }
  // The run has completed: the changes held, if any, are written to the disk now.
  void CommitHeldChanges(const PatchSession& session);

  // Copies each file that a block is about to change for the first time in the run to its
  // NAME.orig (session/backup_copy.h), once the caller has turned copies on.
  void KeepCopies() { keep_copies_ = true; }
  // Both are called before every block's writes, and do their work only once a file: what is
  // done already is told here, without a call.
  void CopyBeforeFirstChange(FileNumber number) {
    if (keep_copies_) CopyOnce(number);
  }
  // Before the first write of the file open as `number`, named `name`: the record names it.
  void RecordBeforeFirstWrite(FileNumber number, const std::string& name) {
    if (!table_.Written(number)) RecordOnce(number, name);  // else the record names it already
  }

  // The run is about to close its files: what the record's end needs of the patch file is read.
  void BeforePatchFileCloses() { record_.BeforePatchFileCloses(); }
  // The run has ended with every file closed: `completed` when it completed.
  void FinishRecord(bool completed);

 private:
  // Fails where `name`, opened as `number`, is the patch file, and closes it.
  void RequireNotThePatchFile(FileNumber number, const std::string& name);
  // Copies the file open as `number` unless this run has copied it already.
  void CopyOnce(FileNumber number);
  void RecordOnce(FileNumber number, const std::string& name);
  // The digest of the patch file's bytes, by which the record names it.
  std::string PatchFileDigest();

  System& system_;
  FileTable table_;
  RunRecord record_;
  bool keep_copies_ = false;
  HeldChanges* held_ = nullptr;
  FileIdentity patch_identity_;  // the patch file's, once it is open for its lines
  bool without_targets_ = false;
  std::vector<FileIdentity> copied_;  // the files copied to NAME.orig in this run
};

}  // namespace mendex
