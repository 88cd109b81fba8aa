// The record of a run that writes, kept in the folder beside the target files while it runs, so
// that a block cut short by a kill or a loss of power is finished by the next run of the same
// patch file, and only then.
//
// A run that is about to write a target file for the first time puts on the record, and on
// the disk (the record synced, and the folder where the record is new), the patch file it runs
// (a digest of its bytes) and the file (its name and identity); only then does it write. When
// the run ends, once everything it wrote is on the disk, it takes its part off the record
// again, and the record goes once nothing is left on it. So a record that names a file is left
// only by a run that was killed, lost its power, or could not put back a block whose write
// failed: only then may the file hold a block cut short.
//
// The record is a log: lines are only ever added (a run, a file of the run, the end of a run),
// each with a check of its own, so that a line cut short by a loss of power is not read. A run
// of a patch file that completes ends every earlier run of the same patch file too: every
// block of it has been settled in every file present. A run that ends otherwise keeps what
// the earlier runs left, for the run that completes the job.
//
// The record is a regular file of the user's own, named kRecordName in the folder; any other
// file of that name is not trusted and not written, and the run then keeps no record (nor
// does one in a folder that may not be written): the manual says what that means.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/system.h"

namespace mendex {

inline constexpr const char* kRecordName = "MENDEX.JNL";

// Whether `name` (of the current folder, in any letter case) is the record's.
bool IsRecordName(const std::string& name);

// The digest by which the record names a patch file: of every byte of the file open as
// `handle`.
std::string DigestOfFile(System& system, int handle);

class RunRecord {
 public:
  // Notes for the user go to `tell` (one line each, without its end): what the record cannot
  // do for this run. `patch_digest` gives the digest of the patch file, asked for at most once
  // and only where the record needs it.
  RunRecord(System& system, std::function<std::string()> patch_digest,
            std::function<void(const std::string&)> tell);
  ~RunRecord();
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // Whether an earlier run of this patch file that did not end may have left a block cut short
  // in the file `identity`.
  bool NamesCutRun(const FileIdentity& identity);
  // Whether such a run of another patch file names the file `identity`.
  bool NamesOtherPatchFile(const FileIdentity& identity);

  // Before this run's first write of the file `identity`, named `name`: the record names it,
  // on the disk. Where no record can be kept, the run goes on without one.
  void BeforeFirstWrite(const FileIdentity& identity, const std::string& name);
  // A block of this run is left cut short (its write failed, and so did its write-back): the
  // record keeps this run's part when the run ends.
  void LeftBlockCut() { left_cut_ = true; }

  // The patch file is about to be closed: where a record names runs, the digest that Finish
  // compares them by is taken now, while the file can still be read.
  void BeforePatchFileCloses();
  // The run ends, with everything it wrote on the disk: `completed` when every block of the
  // patch file was settled. Failures are told, not thrown: the run's own end stands.
  void Finish(bool completed);

 private:
  struct Entries {
    std::map<int, std::string> runs;         // by number: the patch file's digest
    std::multimap<int, FileIdentity> files;  // by run
    std::set<int> ended;
  };

  void Load();
  // Makes the record, empty and open, where no file has the name yet; false otherwise.
  bool MadeAsFirst();
  // Loads the record, or makes it where there is none yet.
  void LoadOrMake();
  // Writes the line of this run's start, `run_line`, to the record: a new one with its first
  // line before it, or the end of the one loaded.
  void WriteRunStart(const std::string& run_line);
  // Closes a record whose run could not start; one this run made goes again.
  void DropUnstartedRecord();
  // Whether a run that did not end names the file `identity`: a run of this patch file, or of
  // another.
  bool NamesUnendedRun(const FileIdentity& identity, bool of_this_patch_file);
  // The patch file's digest; nothing, and told, where the file cannot be read for it.
  const std::string* Digest();
  // Starts this run's part of the record, with its first file `identity`, named `name`; false
  // where no record can be kept.
  bool StartOwnRun(const FileIdentity& identity, const std::string& name);
  bool AppendLines(const std::string& lines);
  // Deletes the record this run made, where it could not start its part of it.
  void RemoveUnusedRecord();
  bool Report(const std::function<void()>& step, const std::string& what);
  std::string EndLines(bool completed) const;
  bool EveryRunEnded(const std::string& end_lines) const;
  void RemoveRecord();
  void AddEndLines(const std::string& end_lines);
  void CloseRecord();

  System& system_;
  std::function<std::string()> patch_digest_;
  std::function<void(const std::string&)> tell_;
  std::optional<std::string> digest_;
  bool digest_failed_ = false;
  bool loaded_ = false;
  bool trusted_ = false;  // the file under the record's name is one the run may use
  bool usable_ = true;    // no attempt to keep a record has failed
  std::optional<System::NameStatus> found_;  // what was under the name when it was loaded
  Entries entries_;
  int own_run_ = 0;  // this run's number, once it has started its part
  int handle_ = -1;  // the record, open for adding lines
  FileIdentity identity_;
  std::int64_t size_ = 0;
  std::set<std::pair<std::uint64_t, std::uint64_t>> own_files_;
  bool left_cut_ = false;
};

}  // namespace mendex
