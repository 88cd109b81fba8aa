// The files of a patch run and the rules they keep: which number holds which file, where each
// may be found, what is never a target, the copies that -b keeps, and the record of the run.
//
// The patch file may be anywhere the user's name leads, and is only read. Target files stay in
// the current folder: their names hold no "/" (nor, on Windows, "\" or ":"), and every link on
// the way must stay inside. A target is never the patch file itself, nor the record of a run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/file_table.h"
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

// The targets the X line found present, which a run that completes had present throughout.
std::vector<FileSeen> FilesSeen(const PatchSession& session);

class RunFiles {
 public:
  // Notes about the record (what it cannot do for this run) go to `tell`, a line each.
  RunFiles(Host host, std::function<void(const std::string&)> tell);

  // The files of the run, beside those open in its table, and what interrupts it.
  Files& disk() { return disk_; }
  Signals& signals() { return signals_; }
  // The open files, for reading and writing them.
  FileTable& table() { return table_; }
  RunRecord& record() { return record_; }

  // Whether the patch file `name` is present, as FileTable::Probe tells; a present one is left
  // open, for OpenPatchFile to read. The record of a run is no patch file, under whatever name
  // (failure 75).
  FileTable::Presence ProbePatchFile(const std::string& name);
  // Opens the patch file `name` for reading its lines: the one the probe left open, where it
  // did.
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

  // Where each target's blocks stand in it, as the patch file's lines give them (for the file
  // `identity`: the places of every block of a P line that names it): what the record's
  // evidence leaves out of its comparison. The run that reads the patch file tells it.
  using BlockPlacesOf = std::function<std::optional<std::vector<BlockPlace>>(const FileIdentity&)>;
  void KnowBlockPlaces(BlockPlacesOf places) { block_places_ = std::move(places); }

  // Holds the folder for this run's writes, once: a run that writes takes the folder before it
  // reads the record for evidence or writes anything, and keeps it to its end. The record is
  // then read again, as the run that holds the folder finds it.
  void HoldFolder();
  // The first write of the run is about to be made: the folder is held (true, once), and the
  // bytes the run checked before must be read again, since another run may have changed them
  // before this one held the folder. False for every later one, and where the changes are
  // held to the end of the run. With -b, a run that would copy one of the targets `session`
  // has found that an interrupted run may have left half written stops here, before it writes
  // anything.
  bool BeginsWriting(const PatchSession& session);
  // Whether the record proves that `block`, of the file open as `number`, may hold what an
  // interrupted run of this patch file cut short: a run that did not end names the file (its
  // identity), the file is as long as it was, and outside the places of the patch's blocks it
  // holds, at every byte the record kept, what that run found there; and no earlier block of
  // the patch writes where this one stands, which this run's own writes could have made look
  // cut. Only then may a block cut short in it be finished.
  bool RecordProvesCut(FileNumber number, const BlockPlace& block);
  // Before a block changes the file open as `number` (named `name`) for the first time in the
  // run: a file that an interrupted run of another patch file may have left half written stops
  // the run; with -b the file is copied (never one that an interrupted run may have left half
  // written); and the record names it. Done once a file.
  void BeforeFirstChange(FileNumber number, const std::string& name);

  // The run is about to close its files: what the record's end needs of the patch file is read.
  void BeforePatchFileCloses() { record_.BeforePatchFileCloses(); }
  // The run has ended with every file closed: `completed` when it completed, with the files
  // `seen` present throughout. A run that settles what another run left holds the folder for
  // it, and makes each file it settles durable first: what the other run wrote may not be on
  // the disk yet.
  void FinishRecord(bool completed, const std::vector<FileSeen>& seen = {});

 private:
  // Whether the file `identity`, opened under the name `name`, is the record of runs in the
  // folder, however the name reaches it.
  bool IsTheRecord(const FileIdentity& identity, const std::string& name);
  // Fails where `name`, opened as `number`, is the patch file, and closes it.
  void RequireNotThePatchFile(FileNumber number, const std::string& name);
  // Copies the file open as `number` unless a copy of it is there.
  void CopyOriginal(FileNumber number, bool may_be_half_written);
  // What the record says of the file open as `handle` (`identity`, named `name`).
  enum class Found {
    kNothing,           // no open part of a run of this patch file vouches for it
    kAsFound,           // it is byte for byte what such a run found: that run wrote nothing
    kWithTheRunsWrites  // outside the patch's blocks it is what such a run found
  };
  Found WhatTheRecordSays(int handle, const FileIdentity& identity, const std::string& name);
  // Fails, before the run's first write, where -b would copy one of `targets` that an
  // interrupted run may have left half written.
  void RequireCopiesOfWholeFiles(const std::vector<FileSeen>& targets);
  // The places of the patch's blocks in the file `identity`, read once (nothing where the patch
  // file cannot be read for them), and the same merged, for the record's comparison.
  struct PlacesRead {
    FileIdentity identity;
    std::optional<std::vector<BlockPlace>> blocks;
    std::vector<FilePlace> merged;
  };
  const PlacesRead& BlockPlaces(const FileIdentity& identity);
  // The digest of the patch file's bytes, by which the record names it.
  std::string PatchFileDigest();

  Files& disk_;
  Signals& signals_;
  FileTable table_;
  RunRecord record_;
  bool keep_copies_ = false;
  HeldChanges* held_ = nullptr;
  bool without_targets_ = false;
  bool folder_held_ = false;
  bool writing_ = false;
  BlockPlacesOf block_places_;
  std::vector<PlacesRead> block_places_read_;
  std::function<void(const std::string&)> tell_;
  std::vector<FileIdentity> prepared_;      // files whose first change has been prepared
  std::vector<FileIdentity> half_written_;  // those the record names as an interrupted run's
};

}  // namespace mendex
