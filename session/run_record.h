// The record of a run that writes, kept in the folder beside the target files while it runs, so
// that a block cut short by a kill or a loss of power is finished by the next run of the same
// patch file, and only where the record proves that cut.
//
// Before a run first writes a target, the record names, on the disk (the record synced, and the
// folder where the record is new), the patch file it runs (a digest of its bytes) and the target
// as the run found it: its identity, its size and its bytes (every byte of a small file, pieces
// spread over a larger one). Only then does the run write. When the run ends, once everything it
// wrote is on the disk, it settles its own part, and the record goes once no part of it is open.
// So an open part was left by a run that was killed, lost its power, or could not put back a
// block whose write failed: only in a file that such a part names, and that is still, outside
// the patch's blocks, the file that run found, may a block be cut short by it.
//
// The record is a log: lines are only ever added (a run, a file as its run found it, a file
// settled, a run ended), each with a check of its own, so that a line a loss of power cut short
// is not read. A run of a patch file that completes settles the open parts of earlier runs of
// the same patch file for each file it had present from the start to the end; a part that names
// a file it did not see stays, for the run that will.
//
// The record is the run's own file: made new (never over another), for its owner alone, with
// one name, and a first line that says what it is. A file under its name that is anything else
// is no record: it is never read for evidence, written or removed, and the run keeps none.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace mendex {

inline constexpr const char* kRecordName = "MENDEX.JNL";
// A record longer than this is none the program made: a run adds a few lines, each file's with
// at most 32 KiB of its bytes, twice over in hexadecimal digits, and a file that a record holds
// already is not added again by the runs that follow.
inline constexpr std::int64_t kLongestRecord = 32 << 20;

// Whether `name` (of the current folder, in any letter case) is the record's.
bool IsRecordName(const std::string& name);

// The digest by which the record names a patch file: of every byte of the file open as
// `handle`.
std::string DigestOfFile(Files& files, int handle);

// Bytes of a file, from `offset` on.
struct FileBytes {
  std::int64_t offset = 0;
  std::string bytes;
};

// A stretch of a file: `length` bytes from `offset` on.
struct FilePlace {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// Where a block of a patch file stands in a file, and the line of its S line.
struct BlockPlace {
  FilePlace place;
  int line = 0;
};

// `places` in order of offset, those that meet or overlap made one.
std::vector<FilePlace> MergedPlaces(std::vector<FilePlace> places);

// Where the record keeps the bytes of a file of `size` bytes: every byte of a small one; of a
// larger one, pieces at its start (where the headers that tell one build from another stand),
// in its middle and at its end.
std::vector<FilePlace> SamplePlaces(std::int64_t size);

// A target as a run found it, just before its first write to it.
struct FileBefore {
  FileIdentity identity;
  std::string name;
  std::int64_t size = -1;         // -1 where the record does not say (an older line)
  std::vector<FileBytes> sample;  // its bytes at SamplePlaces(size)
};

// The patch file of a run, as the record knows it: `digest` gives the digest of its bytes,
// asked for at most once and only where the record needs it.
struct PatchFileOfRun {
  std::function<std::string()> digest;
  std::string name;  // as the user gave it
  FileIdentity identity;
};

// A file that a run had present from its start to its end.
struct FileSeen {
  FileIdentity identity;
  std::string name;
};

// Whether the record kept every byte of the file `before` describes.
inline bool SampleIsWholeFile(const FileBefore& before) {
  return before.sample.size() == 1 && before.sample[0].offset == 0 &&
         static_cast<std::int64_t>(before.sample[0].bytes.size()) == before.size;
}

// Whether the file open as `handle`, `size` bytes long now, is the file `before` describes as
// far as the record can tell: as long as it was, and holding, at every byte of its sample that
// lies outside the places `left_out` (MergedPlaces'), what it held then.
bool StillHolds(Files& files, int handle, const FileBefore& before, std::int64_t size,
                const std::vector<FilePlace>& left_out);

// Makes the file `identity`, whose name `seen` gives, durable: what was written to it, by any
// run, reaches the disk. False where it cannot (the file is gone, or has another identity).
bool MakeDurable(Files& files, const FileIdentity& identity, const std::vector<FileSeen>& seen);

class RunRecord;

// Fails, before anything is written, where the record names the file `identity` (`name`,
// whose length `size` gives) as one that an interrupted run of another patch file may have left
// half written: two corrections are never mixed in one file.
void RequireNoOtherRunOn(RunRecord& record, const FileIdentity& identity,
                         const std::function<std::int64_t()>& size, const std::string& name);

class RunRecord {
 public:
  // Notes for the user go to `tell` (one line each, without its end): what the record cannot do
  // for this run.
  RunRecord(Files& disk, PatchFileOfRun patch_file, std::function<void(const std::string&)> tell);
  ~RunRecord();
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // The patch file, once it is open: the name it was given, and which file it is.
  void NamePatchFile(const std::string& name, const FileIdentity& identity) {
    patch_file_.name = name;
    patch_file_.identity = identity;
  }
  const PatchFileOfRun& PatchFile() const { return patch_file_; }
  // Loads the record, or makes it where there is none yet: the one look at it that a run which
  // writes makes before its first write.
  void Prepare() { LoadOrMake(); }

  // What earlier runs of this patch file that did not end found in the file `identity` before
  // they wrote to it: the evidence on which a block one of them cut short is finished. Never
  // this run's own part, which proves nothing of what the file held before this run.
  std::vector<FileBefore> CutRunsOn(const FileIdentity& identity);
  // Whether this run's end would settle a part of another run's: where it does, the files
  // are made durable first, and the folder held (see Finish).
  bool SettlesOthers(bool completed, const std::vector<FileSeen>& seen);

  // Which earlier run that did not end, of some other patch file, names the file `identity` of
  // `size` bytes: the run whose blocks it may hold cut short.
  enum class OtherRun {
    kNone,
    kOtherPatchFile,    // of another patch file
    kPatchFileChanged,  // of this patch file, as it was before it was changed
  };
  OtherRun OtherRunOn(const FileIdentity& identity, const std::function<std::int64_t()>& size);

  // Before this run's first write of the file open as `handle` (`identity`, `name`, `size`
  // bytes long): the record names it, as it is now, on the disk. Where no record can be kept,
  // the run goes on without.
  void BeforeFirstWrite(int handle, const FileIdentity& identity, const std::string& name,
                        std::int64_t size);
  // A block of this run is left cut short (its write failed, and so did its write-back): the
  // record keeps this run's part open when the run ends.
  void LeftBlockCut() { left_cut_ = true; }
  // Whether this run has a part on the record.
  bool Started() const { return own_run_ != 0; }

  // This run now holds the folder: what was read of the record before may have changed since,
  // and is read again when it is next needed.
  void ReadAgain();
  // The patch file is about to be closed: where a record names runs, the digest that Finish
  // compares them by is taken now, while the file can still be read.
  void BeforePatchFileCloses();
  // The run ends, with everything it wrote on the disk: `completed` when every block of the
  // patch file was settled in the files `seen`. An earlier run's part for a file is settled
  // only once `make_durable` has made that file durable (true): what that run wrote may not be
  // on the disk yet. Failures are told, not thrown: the run's own end stands.
  void Finish(bool completed, const std::vector<FileSeen>& seen = {},
              const std::function<bool(const FileIdentity&)>& make_durable = {});

 private:
  struct RunEntry {
    std::string digest;
    std::string patch_name;
    FileIdentity patch_identity;
    bool ended = false;
  };
  struct FileEntry {
    int run = 0;
    FileBefore before;
    bool settled = false;
  };
  enum class State { kUnread, kMissing, kTrusted, kUntrusted };

  void Load();
  // Whether the file under the record's name may be taken for a record: told once where not.
  bool Trustworthy(const Files::NameStatus& found);
  void TellNotARecord();
  void Parse(const std::string& text);
  void TakeLine(const std::string& line);
  // Whether `entry` is open: not settled, of a run that has not ended.
  bool IsOpen(const FileEntry& entry) const;
  // Makes the record, empty and open, where no file has the name yet; false otherwise.
  bool MadeAsFirst();
  // Loads the record, or makes it where there is none yet.
  void LoadOrMake();
  // Writes `lines`, this run's start, to the record: a new one (`lines` then begin with its
  // first line), or the end of the one loaded.
  void WriteRunStart(const std::string& lines);
  // Closes a record whose run could not start; one this run made goes again.
  void DropUnstartedRecord();
  // The patch file's digest; nothing, and told, where the file cannot be read for it.
  const std::string* Digest();
  // Starts this run's part of the record with its first file; false where no record can be
  // kept.
  bool StartOwnRun(const FileBefore& first_file);
  bool AppendLines(const std::string& lines);
  void RemoveUnusedRecord();
  bool Report(const std::function<void()>& step, const std::string& what);
  // Settles what this run's end settles, and gives the lines that say so: its own part, and,
  // where it completed, the open parts of this patch file's earlier runs for the files `seen`.
  std::string SettleLines(bool completed, const std::vector<FileSeen>& seen,
                          const std::function<bool(const FileIdentity&)>& make_durable);
  // The open parts of this patch file's earlier runs that a completed run, which had the files
  // `seen`, settles.
  std::vector<FileEntry*> SettledBy(const std::vector<FileSeen>& seen);
  bool AnyOpen() const;
  // False, and told, where it cannot be removed.
  bool RemoveRecord();
  // The record's identity: as this run made it, or as it was loaded.
  const FileIdentity& RecordIdentity() const { return own_run_ != 0 ? identity_ : found_; }
  void AddEndLines(const std::string& end_lines);
  void CloseRecord();

  Files& disk_;
  PatchFileOfRun patch_file_;
  std::function<void(const std::string&)> tell_;
  std::optional<std::string> digest_;
  bool digest_failed_ = false;
  State state_ = State::kUnread;
  FileIdentity found_;  // the record's own identity, as it was loaded
  std::map<int, RunEntry> runs_;
  std::vector<FileEntry> files_;
  bool usable_ = true;  // no attempt to keep a record has failed
  bool told_not_a_record_ = false;
  int own_run_ = 0;  // this run's number, once it has started its part
  int handle_ = -1;  // the record, open for adding lines
  FileIdentity identity_;
  std::int64_t size_ = 0;
  std::set<std::pair<std::uint64_t, std::uint64_t>> own_files_;
  bool left_cut_ = false;
};

}  // namespace mendex
