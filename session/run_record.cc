#include "session/run_record.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/code_page.h"
#include "platform/failure.h"
#include "session/file_digest.h"

namespace mendex {
namespace {

using Kind = System::NameStatus::Kind;
constexpr System::Scope kInside = System::Scope::kInsideFolder;
// A record longer than this is none the program made: a run adds a few lines.
constexpr std::int64_t kLongestRecord = 4 << 20;

// The check that ends every line: the FNV-1a hash of the text before it, in eight hex digits.
std::string CheckOf(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", hash);
  return digits;
}

std::string Line(const std::string& text) { return text + " " + CheckOf(text) + "\n"; }

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

// The text of each whole line of `record` whose check holds.
std::vector<std::string> CheckedLines(const std::string& record) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = record.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = record.substr(start, end - start);
    if (line.size() < 10 || line[line.size() - 9] != ' ') continue;
    const std::string text = line.substr(0, line.size() - 9);
    if (CheckOf(text) == line.substr(line.size() - 8)) lines.push_back(text);
  }
  return lines;
}

// The line that names the file `identity`, named `name`, as one of run `run`'s.
std::string FileLine(int run, const FileIdentity& identity, const std::string& name) {
  return Line("file " + std::to_string(run) + " " + std::to_string(identity.device) + " " +
              std::to_string(identity.file) + " " + Hex(name));
}

}  // namespace

bool IsRecordName(const std::string& name) { return UpperCased(name) == kRecordName; }

std::string DigestOfFile(System& system, int handle) {
  FileDigest digest;
  std::string chunk(64 * 1024, '\0');
  for (std::int64_t offset = 0;;) {
    const std::size_t got = system.ReadAt(handle, offset, chunk.data(), chunk.size());
    digest.Add(std::string_view(chunk.data(), got));
    if (got < chunk.size()) break;  // the end of the file
    offset += static_cast<std::int64_t>(got);
  }
  return digest.Hex();
}

RunRecord::RunRecord(System& system, std::function<std::string()> patch_digest,
                     std::function<void(const std::string&)> tell)
    : system_(system), patch_digest_(std::move(patch_digest)), tell_(std::move(tell)) {}

RunRecord::~RunRecord() { CloseRecord(); }

void RunRecord::CloseRecord() {
  if (handle_ < 0) return;
  try {
    system_.CloseFile(handle_, false);  // every line added was synced as it was added
  } catch (const PlatformFailure&) {
  }
  handle_ = -1;
}

const std::string* RunRecord::Digest() {
  if (!digest_ && !digest_failed_) {
    try {
      digest_ = patch_digest_();
    } catch (const PlatformFailure& failure) {
      digest_failed_ = true;
      tell_(std::string(kRecordName) + ": the patch file cannot be read for its digest (" +
            (failure.reason.empty() ? "error " + std::to_string(failure.number) : failure.reason) +
            "): the record is not used");
    }
  }
  return digest_ ? &*digest_ : nullptr;
}

bool RunRecord::MadeAsFirst() {
  // Trying to make it is the look at whether there is one: where the name is taken, or no file
  // can be made, Load finds out which, as it would have.
  try {
    const System::OpenedFile made =
        system_.OpenFile(kRecordName, System::Access::kCreateNew, kInside);
    handle_ = made.handle;
    identity_ = made.identity;
    size_ = 0;
    return true;
  } catch (const PlatformFailure&) {
    return false;
  }
}

void RunRecord::Load() {
  if (loaded_) return;
  loaded_ = true;
  try {
    found_ = system_.StatusOf(kRecordName);
    if (found_->kind == Kind::kMissing) {
      trusted_ = true;
      return;
    }
    if (found_->kind != Kind::kRegular || !found_->is_users || found_->size > kLongestRecord) {
      tell_(std::string(kRecordName) +
            ": not a record of this user's runs: it is not used, and this run keeps none");
      return;
    }
    const System::OpenedFile record = system_.OpenFile(kRecordName, System::Access::kRead, kInside);
    std::string text(static_cast<std::size_t>(found_->size), '\0');
    text.resize(system_.ReadAt(record.handle, 0, text.data(), text.size()));
    system_.CloseFile(record.handle, false);
    if (record.identity != found_->identity) return;  // swapped meanwhile: not used
    for (const std::string& line : CheckedLines(text)) {
      std::istringstream fields(line);
      std::string kind;
      int run = 0;
      fields >> kind >> run;
      if (kind == "run") fields >> entries_.runs[run];
      if (kind == "end") entries_.ended.insert(run);
      FileIdentity file;
      if (kind == "file" && fields >> file.device >> file.file) entries_.files.emplace(run, file);
    }
    trusted_ = true;
  } catch (const PlatformFailure& failure) {
    tell_(std::string(kRecordName) + ": cannot be read (" + failure.reason +
          "): it is not used, and this run keeps none");
  }
}

bool RunRecord::NamesUnendedRun(const FileIdentity& identity, bool of_this_patch_file) {
  Load();
  for (const auto& [run, file] : entries_.files) {
    if (file != identity || entries_.ended.count(run) != 0) continue;
    const auto digest = entries_.runs.find(run);
    const std::string* ours = Digest();
    if (ours == nullptr || digest == entries_.runs.end()) continue;
    if ((digest->second == *ours) == of_this_patch_file) return true;
  }
  return false;
}

bool RunRecord::NamesCutRun(const FileIdentity& identity) {
  return NamesUnendedRun(identity, /*of_this_patch_file=*/true);
}

bool RunRecord::NamesOtherPatchFile(const FileIdentity& identity) {
  return NamesUnendedRun(identity, /*of_this_patch_file=*/false);
}

bool RunRecord::Report(const std::function<void()>& step, const std::string& what) {
  try {
    step();
    return true;
  } catch (const PlatformFailure& failure) {
    tell_(std::string(kRecordName) + ": " + what + " (" +
          (failure.reason.empty() ? "error " + std::to_string(failure.number) : failure.reason) +
          ")");
    return false;
  }
}

void RunRecord::LoadOrMake() {
  if (loaded_) return;
  if (!MadeAsFirst()) return Load();
  // Nothing was under the name: the record is this run's own, made now.
  loaded_ = true;
  trusted_ = true;
  found_ = System::NameStatus{};
}

void RunRecord::WriteRunStart(const std::string& run_line) {
  if (found_->kind == Kind::kMissing) {
    if (handle_ < 0) {
      const System::OpenedFile made =
          system_.OpenFile(kRecordName, System::Access::kCreateNew, kInside);
      handle_ = made.handle;
      identity_ = made.identity;
    }
    const std::string text = Line("mendex run record") + run_line;
    system_.WriteAt(handle_, 0, text);
    size_ = static_cast<std::int64_t>(text.size());
    system_.SyncFile(handle_);
    system_.SyncFolder();
    return;
  }
  const System::OpenedFile opened =
      system_.OpenFile(kRecordName, System::Access::kReadWrite, kInside);
  handle_ = opened.handle;
  identity_ = opened.identity;
  if (identity_ != found_->identity) Fail(kAccessDenied, kRecordName, "swapped meanwhile");
  size_ = system_.FileSize(handle_);
  system_.WriteAt(handle_, size_, run_line);
  size_ += static_cast<std::int64_t>(run_line.size());
  system_.SyncFile(handle_);
}

void RunRecord::DropUnstartedRecord() {
  const bool made_here = found_ && found_->kind == Kind::kMissing && handle_ >= 0;
  CloseRecord();
  if (made_here) RemoveUnusedRecord();
}

bool RunRecord::StartOwnRun(const FileIdentity& identity, const std::string& name) {
  LoadOrMake();
  if (!trusted_) return false;
  const std::string* digest = Digest();
  if (digest == nullptr) {
    DropUnstartedRecord();
    return false;
  }
  const int number = entries_.runs.empty() ? 1 : entries_.runs.rbegin()->first + 1;
  // The run's first file goes on with the run, in the same write and the same sync.
  const std::string run_line =
      Line("run " + std::to_string(number) + " " + *digest) + FileLine(number, identity, name);
  const bool started = Report([&] { WriteRunStart(run_line); },
                              "no record of this run can be kept, so a block that a crash cuts "
                              "short could not be finished by a later run");
  if (!started) {
    DropUnstartedRecord();
    return false;
  }
  own_run_ = number;
  entries_.runs[number] = *digest;
  return true;
}

void RunRecord::RemoveUnusedRecord() {
  // A record this run made and could not make durable names no file: it goes again, so that
  // the run, which goes on without one, leaves none behind. Where that fails too, it holds no
  // run a later one could take for cut (its lines are checked as they are read).
  try {
    system_.DeleteFile(kRecordName, identity_);
    system_.SyncFolder();
  } catch (const PlatformFailure&) {
  }
}

bool RunRecord::AppendLines(const std::string& lines) {
  return Report(
      [&] {
        system_.WriteAt(handle_, size_, lines);
        size_ += static_cast<std::int64_t>(lines.size());
        system_.SyncFile(handle_);
      },
      "cannot be added to");
}

void RunRecord::BeforeFirstWrite(const FileIdentity& identity, const std::string& name) {
  if (!usable_ || own_files_.count({identity.device, identity.file}) != 0) return;
  const bool recorded =
      own_run_ == 0 ? StartOwnRun(identity, name) : AppendLines(FileLine(own_run_, identity, name));
  if (!recorded) {
    usable_ = false;
    return;
  }
  own_files_.insert({identity.device, identity.file});
  entries_.files.emplace(own_run_, identity);
}

std::string RunRecord::EndLines(bool completed) const {
  std::string lines;
  if (left_cut_) return lines;
  for (const auto& [run, digest] : entries_.runs) {
    if (entries_.ended.count(run) != 0) continue;
    if (run == own_run_ || (completed && digest == *digest_)) {
      lines += Line("end " + std::to_string(run));
    }
  }
  return lines;
}

bool RunRecord::EveryRunEnded(const std::string& end_lines) const {
  std::size_t still_open = 0;
  for (const auto& [run, digest] : entries_.runs) still_open += entries_.ended.count(run) == 0;
  return static_cast<std::size_t>(std::count(end_lines.begin(), end_lines.end(), '\n')) ==
         still_open;
}

void RunRecord::RemoveRecord() {
  CloseRecord();
  const FileIdentity identity = own_run_ != 0 ? identity_ : found_->identity;
  Report(
      [&] {
        system_.DeleteFile(kRecordName, identity);
        system_.SyncFolder();
      },
      "cannot be removed");
}

void RunRecord::AddEndLines(const std::string& end_lines) {
  if (handle_ < 0) {
    const bool opened = Report(
        [&] {
          const System::OpenedFile record =
              system_.OpenFile(kRecordName, System::Access::kReadWrite, kInside);
          handle_ = record.handle;
          if (record.identity != found_->identity) Fail(kAccessDenied, kRecordName, "swapped");
          size_ = system_.FileSize(handle_);
        },
        "cannot be added to");
    if (!opened) return CloseRecord();
  }
  AppendLines(end_lines);
  CloseRecord();
}

void RunRecord::BeforePatchFileCloses() {
  Load();
  if (trusted_ && !entries_.runs.empty()) Digest();
}

void RunRecord::Finish(bool completed) {
  if (own_run_ == 0 && !completed) return;  // nothing of this run's is on it
  Load();
  const bool exists = own_run_ != 0 || (found_ && found_->kind == Kind::kRegular);
  if (!trusted_ || !exists) return;
  if (completed && !entries_.runs.empty() && Digest() == nullptr) completed = false;
  const std::string end_lines = EndLines(completed);
  // A record on which every run has ended (or none is readable, as one a crash cut short before
  // its first line may be) goes; otherwise it learns which of its runs have ended.
  if (EveryRunEnded(end_lines) && (completed || !end_lines.empty())) return RemoveRecord();
  if (!end_lines.empty()) return AddEndLines(end_lines);
  CloseRecord();
}

}  // namespace mendex
