#include "session/run_files.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "io/name_lookup.h"
#include "platform/failure.h"
#include "platform/failure_reasons.h"
#include "platform/path_names.h"
#include "session/backup_copy.h"
#include "session/file_digest.h"

namespace mendex {
namespace {

constexpr Files::Scope kInside = Files::Scope::kInsideFolder;

}  // namespace

RunFiles::RunFiles(Host host, std::function<void(const std::string&)> tell)
    : disk_(host.files),
      signals_(host.signals),
      table_(host.files),
      record_(host.files, PatchFileOfRun{[this] { return PatchFileDigest(); }, {}, {}}, tell),
      tell_(std::move(tell)) {}

std::string RunFiles::PatchFileDigest() {
  // A short patch file is in memory whole, as its lines were read: it is not read again.
  if (const std::optional<std::string_view> whole = table_.WholeText(kPatchFile)) {
    FileDigest digest;
    digest.Add(*whole);
    return digest.Hex();
  }
  return DigestOfFile(disk_, table_.Handle(kPatchFile));
}

FileTable::Presence RunFiles::ProbePatchFile(const std::string& name) {
  const FileTable::Presence presence =
      table_.Probe(kPatchFile, name, /*for_writing=*/false, Files::Scope::kAnyPath);
  if (presence != FileTable::Presence::kPresent) return presence;
  // The record that a run keeps in the folder is no patch file, whatever path leads to it: its
  // name, ".\MENDEX.JNL", "sub\..\MENDEX.JNL", "Z:MENDEX.JNL", a link to it or a stream of it.
  if (IsTheRecord(table_.Identity(kPatchFile), name)) {
    Fail(kAccessDenied, name, "this is mendex's record of a run, not a patch file");
  }
  return presence;
}

bool RunFiles::IsTheRecord(const FileIdentity& identity, const std::string& name) {
  const bool named_so = IsRecordName(std::string(LastComponentOf(name)));
  Files::NameStatus record;
  try {
    record = disk_.StatusOf(kRecordName);
  } catch (const PlatformFailure&) {
    // Nothing can be told of the record's name: that fails only a name that ends in it.
    if (named_so) throw;
    return false;
  }
  // A file of one name is reached through that name, by whatever path; a file with a second name
  // (a hard link, which no record has) is the record only under the record's name.
  return record.kind == Files::NameStatus::Kind::kRegular && record.identity == identity &&
         (named_so || record.links == 1);
}

namespace {

// The first line of a text file that begins with `start`, as the reader will read it: to its
// first carriage return (or, with Unix line ends, line feed), its first code 26, or its 255th
// character, whichever comes first.
std::string_view FirstLineOf(std::string_view start, bool unix_line_ends) {
  const char line_end = unix_line_ends ? '\n' : '\r';
  const std::size_t end = std::min({start.find(line_end), start.find('\x1a'),
                                    std::size_t{FileTable::kMaxTextLine}, start.size()});
  return start.substr(0, end);
}

// What a patch file that is no plain text is, from its first bytes; nothing for plain text.
// An editor saves UTF-16 with or without its mark; a line of text holds no NUL. Only the first
// line tells: a NUL on a later line is a byte of that line.
std::optional<std::string> NotPlainText(std::string_view start, bool unix_line_ends) {
  if (start.rfind("\xFF\xFE", 0) == 0) return "UTF-16 text (little-endian, with a byte order mark)";
  if (start.rfind("\xFE\xFF", 0) == 0) return "UTF-16 text (big-endian, with a byte order mark)";
  const std::string_view first_line = FirstLineOf(start, unix_line_ends);
  const std::size_t nul = first_line.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  if (first_line.size() >= 2 && first_line[1] == '\0' && first_line[0] != '\0') {
    return "UTF-16 text (little-endian)";
  }
  if (first_line.size() >= 2 && first_line[0] == '\0' && first_line[1] != '\0') {
    return "UTF-16 text (big-endian)";
  }
  return "no text: its first line holds NUL bytes";
}

}  // namespace

void RunFiles::OpenPatchFile(const std::string& name) {
  if (table_.IsOpen(kPatchFile)) {
    table_.ReadAsLines(kPatchFile);
  } else {
    table_.OpenLines(kPatchFile, name, Files::Scope::kAnyPath);
  }
  record_.NamePatchFile(name, table_.Identity(kPatchFile));
  // Its first bytes tell a file saved in an encoding that mendex does not read: refused before
  // its first line, as a file that cannot be read.
  if (const std::optional<std::string> what =
          NotPlainText(table_.FirstBytes(kPatchFile), table_.HasUnixLineEnds(kPatchFile))) {
    table_.Close(kPatchFile);
    Fail(kBadFileMode, name,
         "the patch file is " + *what + ": save it as plain text (ASCII) and run it again");
  }
}

void RunFiles::CommitHeldChanges(const PatchSession& session) {
  if (held_ == nullptr) return;
  const PatchFileOfRun& patch = record_.PatchFile();
  held_->Commit(FilesSeen(session), patch.name, patch.identity,
                [this](const FileIdentity& identity) {
                  return std::find(half_written_.begin(), half_written_.end(), identity) !=
                         half_written_.end();
                });
}

std::vector<FileSeen> FilesSeen(const PatchSession& session) {
  std::vector<FileSeen> seen;
  for (int i = 1; i <= session.TargetCount(); ++i) {
    const Target& target = session.Targets.At(i);
    if (target.Present) seen.push_back({target.Identity, target.Name});
  }
  return seen;
}

bool RunFiles::ProbeTarget(const std::string& name) {
  RequireLocalFileName(name);
  if (IsRecordName(name)) Fail(kAccessDenied, name, "this is the name of mendex's record of a run");
  if (without_targets_) return false;
  if (table_.Probe(kProbeFile, name, /*for_writing=*/true, kInside) !=
      FileTable::Presence::kPresent) {
    return false;
  }
  RequireNotThePatchFile(kProbeFile, name);
  return true;
}

void RunFiles::OpenTarget(FileNumber number, const std::string& name) {
  RequireLocalFileName(name);
  table_.OpenBinary(number, name, kInside);
  RequireNotThePatchFile(number, name);
}

void RunFiles::RequireNotThePatchFile(FileNumber number, const std::string& name) {
  if (!table_.IsOpen(kPatchFile) || table_.Handle(kPatchFile) == Files::kNoFile) return;
  if (table_.Identity(kPatchFile) == table_.Identity(number)) {
    table_.Close(number);
    Fail(kAccessDenied, name, "this is the patch file itself, which is never patched");
  }
}

void RunFiles::HoldFolder() {
  if (folder_held_ || held_ != nullptr) return;
  disk_.LockFolder();
  folder_held_ = true;
  record_.ReadAgain();
}

bool RunFiles::BeginsWriting(const PatchSession& session) {
  if (writing_ || held_ != nullptr) return false;  // asked at every block that writes
  writing_ = true;
  HoldFolder();
  if (keep_copies_) RequireCopiesOfWholeFiles(FilesSeen(session));
  return true;
}

const RunFiles::PlacesRead& RunFiles::BlockPlaces(const FileIdentity& identity) {
  for (const PlacesRead& read : block_places_read_) {
    if (read.identity == identity) return read;
  }
  PlacesRead read{identity, block_places_ ? block_places_(identity) : std::nullopt, {}};
  if (read.blocks) {
    for (const BlockPlace& block : *read.blocks) read.merged.push_back(block.place);
    read.merged = MergedPlaces(std::move(read.merged));
  }
  block_places_read_.push_back(std::move(read));
  return block_places_read_.back();
}

RunFiles::Found RunFiles::WhatTheRecordSays(int handle, const FileIdentity& identity,
                                            const std::string& name) {
  HoldFolder();
  const std::vector<FileBefore> found = record_.CutRunsOn(identity);
  if (found.empty()) return Found::kNothing;
  // Without the places of the blocks nothing can be proved: every byte would have to be as the
  // run found it, and the bytes of its own writes are not.
  const PlacesRead& places = BlockPlaces(identity);
  if (!places.blocks) return Found::kNothing;
  const std::vector<FilePlace>& merged = places.merged;
  const std::int64_t size = Naming(name, [&] { return disk_.FileSize(handle); });
  Found said = Found::kNothing;
  for (const FileBefore& before : found) {
    // Only a file the record holds whole can be proved as found: a sample proves no more.
    if (SampleIsWholeFile(before) &&
        Naming(name, [&] { return StillHolds(disk_, handle, before, size, {}); })) {
      return Found::kAsFound;
    }
    if (Naming(name, [&] { return StillHolds(disk_, handle, before, size, merged); })) {
      said = Found::kWithTheRunsWrites;
    }
  }
  return said;
}

bool RunFiles::RecordProvesCut(FileNumber number, const BlockPlace& block) {
  const FileIdentity identity = table_.Identity(number);
  if (WhatTheRecordSays(table_.Handle(number), identity, table_.DiskPath(number)) ==
      Found::kNothing) {
    return false;
  }
  const FilePlace& here = block.place;
  for (const BlockPlace& earlier : *BlockPlaces(identity).blocks) {
    const FilePlace& there = earlier.place;
    if (earlier.line < block.line && there.offset < here.offset + here.length &&
        here.offset < there.offset + there.length) {
      return false;
    }
  }
  return true;
}

void RunFiles::RequireCopiesOfWholeFiles(const std::vector<FileSeen>& targets) {
  for (const FileSeen& target : targets) {
    if (record_.CutRunsOn(target.identity).empty()) continue;
    // A copy an earlier run made is kept: it holds the file as it was.
    if (disk_.StatusOf(BackupNameOf(target.name)).kind != Files::NameStatus::Kind::kMissing) {
      continue;
    }
    const Files::OpenedFile file = Naming(target.name, [&] {
      return disk_.OpenFile(target.name, Files::Access::kRead, Files::Scope::kInsideFolder);
    });
    Found said = Found::kNothing;
    try {
      if (file.identity == target.identity) {
        said = WhatTheRecordSays(file.handle, target.identity, target.name);
      }
    } catch (...) {
      disk_.CloseFile(file.handle, false);
      throw;
    }
    disk_.CloseFile(file.handle, false);
    if (said == Found::kWithTheRunsWrites) {
      Fail(kAccessDenied, target.name, kHalfWrittenCopy);
    }
  }
}

void RunFiles::BeforeFirstChange(FileNumber number, const std::string& name) {
  const FileIdentity identity = table_.Identity(number);
  if (std::find(prepared_.begin(), prepared_.end(), identity) != prepared_.end()) return;
  if (held_ == nullptr) record_.Prepare();  // the record made, or read, before the checks
  const int handle = table_.Handle(number);
  RequireNoOtherRunOn(
      record_, identity, [&] { return Naming(name, [&] { return disk_.FileSize(handle); }); },
      name);
  const Found said = WhatTheRecordSays(handle, identity, table_.DiskPath(number));
  if (held_ != nullptr) {
    // The copies and the record come at the end, as the changes reach the disk; what the
    // record says of the file now is kept for them.
    if (said == Found::kWithTheRunsWrites) half_written_.push_back(identity);
  } else {
    if (keep_copies_) CopyOriginal(number, said == Found::kWithTheRunsWrites);
    // An interrupted run of this patch file that found the file as it is now, outside the
    // blocks, has it on the record already: this run's own line would tell nothing more, and
    // a chain of interrupted runs would make the record grow with each.
    if (said == Found::kNothing) {
      Naming(name,
             [&] { record_.BeforeFirstWrite(handle, identity, name, table_.LengthSeen(number)); });
    }
  }
  prepared_.push_back(identity);
}

void RunFiles::CopyOriginal(FileNumber number, bool may_be_half_written) {
  const FileIdentity identity = table_.Identity(number);
  const BackupOriginal original{table_.Handle(number), table_.DiskPath(number), identity,
                                may_be_half_written};
  if (const auto names = MakeBackupCopy(disk_, original, table_.Identity(kPatchFile))) {
    if (names->removed) table_.NameRemoved(*names->removed);
    table_.NameAdded(names->made);
  }
}

void RunFiles::FinishRecord(bool completed, const std::vector<FileSeen>& seen) {
  // A file that did not reach the disk may hold a block cut short when the power goes.
  if (table_.LeftWritesUnflushed()) record_.LeftBlockCut();
  if (held_ == nullptr && record_.SettlesOthers(completed, seen)) {
    try {
      HoldFolder();
    } catch (const PlatformFailure&) {
      tell_(std::string(kRecordName) + ": " + reasons::kAnotherRunAtWork +
            ": the record is left as it is, for it");
      return;
    }
  }
  record_.Finish(completed, seen,
                 [&](const FileIdentity& identity) { return MakeDurable(disk_, identity, seen); });
}

}  // namespace mendex
