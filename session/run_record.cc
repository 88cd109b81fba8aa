#include "session/run_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <sstream>

#include "platform/code_page.h"
#include "platform/failure.h"
#include "session/file_digest.h"

namespace mendex {
namespace {

using Kind = Files::NameStatus::Kind;
constexpr Files::Scope kInside = Files::Scope::kInsideFolder;
constexpr const char* kFirstLine = "mendex run record";
// A file of up to this many bytes is kept whole; of a larger one, three pieces a quarter as long
// (each a read of its own, which a run of one block pays for).
constexpr std::int64_t kLargestSample = 32 * 1024;
constexpr std::int64_t kSamplePiece = kLargestSample / 4;

// The check that ends every line: eight hex digits of the digest of the text before it, which a
// line cut short by a loss of power, or holding bytes that never reached the disk, fails. It is
// made at the speed the bytes are read: a file's line holds tens of thousands of them.
std::string CheckOf(std::string_view text) {
  FileDigest digest;
  digest.Add(text);
  return digest.Hex().substr(0, 8);
}

// The first line of a record an earlier version of the program made, whose lines are checked
// otherwise: taken for a record with no line to read, which the next run that completes removes.
constexpr const char* kEarlierFirstLine = "mendex run record ebf85916\n";

std::string Line(const std::string& text) { return text + " " + CheckOf(text) + "\n"; }

// Appends `bytes` to `out` as hexadecimal digits, two a byte; "-" for none, so that every field
// of a line has a character. A file's line holds tens of thousands of them: each byte takes one
// look in a table of its two digits.
void AppendHex(std::string& out, std::string_view bytes) {
  if (bytes.empty()) {
    out += '-';
    return;
  }
  static const auto kPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    const char* const digits = "0123456789abcdef";
    for (std::size_t b = 0; b < 256; ++b) pairs[b] = {digits[b >> 4], digits[b & 15]};
    return pairs;
  }();
  const std::size_t start = out.size();
  out.resize(start + 2 * bytes.size());
  char* at = &out[start];
  for (const char c : bytes) {
    std::memcpy(at, kPairs[static_cast<unsigned char>(c)].data(), 2);
    at += 2;
  }
}

std::string Hex(std::string_view bytes) {
  std::string hex;
  AppendHex(hex, bytes);
  return hex;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of hexadecimal digits `hex`; nothing where they are none.
std::optional<std::string> FromHex(std::string_view hex) {
  if (hex == "-") return std::string();
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// The text of each whole line of `record` whose check holds, with where it began.
std::vector<std::pair<std::size_t, std::string>> CheckedLines(const std::string& record) {
  std::vector<std::pair<std::size_t, std::string>> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = record.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line = std::string_view(record).substr(start, end - start);
    if (line.size() < 10 || line[line.size() - 9] != ' ') continue;
    const std::string_view text = line.substr(0, line.size() - 9);
    if (CheckOf(text) == line.substr(line.size() - 8)) lines.emplace_back(start, text);
  }
  return lines;
}

std::string IdentityFields(const FileIdentity& identity) {
  return std::to_string(identity.device) + " " + std::to_string(identity.file);
}

// Appends to `out` the line that names `before`, as run `run` found it.
void AppendFoundLine(std::string& out, int run, const FileBefore& before) {
  std::size_t sampled = 0;
  for (const FileBytes& piece : before.sample) sampled += 2 * piece.bytes.size() + 24;
  out.reserve(out.size() + sampled + 2 * before.name.size() + 128);
  const std::size_t start = out.size();
  out += "found " + std::to_string(run) + " " + IdentityFields(before.identity) + " " +
         std::to_string(before.size) + " ";
  AppendHex(out, before.name);
  for (const FileBytes& piece : before.sample) {
    out += ' ';
    out += std::to_string(piece.offset);
    out += ':';
    AppendHex(out, piece.bytes);
  }
  const std::string check = CheckOf(std::string_view(out).substr(start));
  out += ' ';
  out += check;
  out += '\n';
}

// The pieces of a "found" line, "OFFSET:HEX" each; false where one is malformed.
bool ReadSample(std::istringstream& fields, std::vector<FileBytes>& sample) {
  for (std::string field; fields >> field;) {
    const std::size_t colon = field.find(':');
    if (colon == std::string::npos) return false;
    std::optional<std::string> bytes = FromHex(std::string_view(field).substr(colon + 1));
    std::int64_t offset = 0;
    const char* const end = field.data() + colon;
    const auto [stop, error] = std::from_chars(field.data(), end, offset);
    if (!bytes || error != std::errc() || stop != end || offset < 0) return false;
    sample.push_back({offset, std::move(*bytes)});
  }
  return true;
}

// What `text` says of a reason a failure gave.
std::string Why(const PlatformFailure& failure) {
  return failure.reason.empty() ? "error " + std::to_string(failure.number) : failure.reason;
}

}  // namespace

bool IsRecordName(const std::string& name) { return UpperCased(name) == kRecordName; }

std::vector<FilePlace> MergedPlaces(std::vector<FilePlace> places) {
  std::sort(places.begin(), places.end(),
            [](const FilePlace& a, const FilePlace& b) { return a.offset < b.offset; });
  std::vector<FilePlace> merged;
  for (const FilePlace& place : places) {
    if (!merged.empty() && place.offset <= merged.back().offset + merged.back().length) {
      FilePlace& last = merged.back();
      last.length = std::max(last.length, place.offset + place.length - last.offset);
    } else {
      merged.push_back(place);
    }
  }
  return merged;
}

bool StillHolds(Files& files, int handle, const FileBefore& before, std::int64_t size,
                const std::vector<FilePlace>& left_out) {
  const std::vector<FilePlace> places = SamplePlaces(size);
  if (before.size < 0 || before.size != size || before.sample.size() != places.size()) {
    return false;
  }
  std::string now;
  for (std::size_t p = 0; p < places.size(); ++p) {
    const FileBytes& then = before.sample[p];
    if (then.offset != places[p].offset || then.bytes.size() != std::size_t(places[p].length)) {
      return false;
    }
    now.assign(then.bytes.size(), '\0');
    if (files.ReadAt(handle, then.offset, now.data(), now.size()) != now.size()) return false;
    // The places of the blocks in this piece, in order: every byte between them must be as it was.
    auto block = std::lower_bound(
        left_out.begin(), left_out.end(), then.offset,
        [](const FilePlace& place, std::int64_t at) { return place.offset + place.length <= at; });
    for (std::size_t i = 0; i < now.size(); ++i) {
      const std::int64_t at = then.offset + static_cast<std::int64_t>(i);
      while (block != left_out.end() && block->offset + block->length <= at) ++block;
      const bool in_block = block != left_out.end() && block->offset <= at;
      if (!in_block && now[i] != then.bytes[i]) return false;
    }
  }
  return true;
}

bool MakeDurable(Files& files, const FileIdentity& identity, const std::vector<FileSeen>& seen) {
  const auto file = std::find_if(seen.begin(), seen.end(),
                                 [&](const FileSeen& one) { return one.identity == identity; });
  if (file == seen.end()) return false;
  try {
    // Opened for writing where it may be (Windows flushes only such a handle), else for reading.
    Files::OpenedFile opened;
    try {
      opened = files.OpenFile(file->name, Files::Access::kReadWrite, Files::Scope::kInsideFolder);
    } catch (const PlatformFailure&) {
      opened = files.OpenFile(file->name, Files::Access::kRead, Files::Scope::kInsideFolder);
    }
    const bool same = opened.identity == identity;
    files.CloseFile(opened.handle, same);
    return same;
  } catch (const PlatformFailure&) {
    return false;
  }
}

void RequireNoOtherRunOn(RunRecord& record, const FileIdentity& identity,
                         const std::function<std::int64_t()>& size, const std::string& name) {
  switch (record.OtherRunOn(identity, size)) {
    case RunRecord::OtherRun::kNone:
      return;
    case RunRecord::OtherRun::kOtherPatchFile:
      Fail(kAccessDenied, name,
           std::string("an interrupted run of another patch file may have left a block half "
                       "written in it: run that patch file again to finish it first (or, if "
                       "the file has been restored since, remove ") +
               kRecordName + ")");
    case RunRecord::OtherRun::kPatchFileChanged:
      Fail(kAccessDenied, name,
           std::string("an interrupted run of this patch file, as it was before it was changed, "
                       "may have left a block half written in it: run the patch file as it was "
                       "then to finish it first (or, if the file has been restored since, "
                       "remove ") +
               kRecordName + ")");
  }
}

std::string DigestOfFile(Files& files, int handle) {
  FileDigest digest;
  std::string chunk(64 * 1024, '\0');
  for (std::int64_t offset = 0;;) {
    const std::size_t got = files.ReadAt(handle, offset, chunk.data(), chunk.size());
    digest.Add(std::string_view(chunk.data(), got));
    if (got < chunk.size()) break;  // the end of the file
    offset += static_cast<std::int64_t>(got);
  }
  return digest.Hex();
}

std::vector<FilePlace> SamplePlaces(std::int64_t size) {
  if (size <= 0) return {};
  if (size <= kLargestSample) return {{0, size}};
  const std::int64_t last = size - kSamplePiece;
  return {{0, kSamplePiece}, {last / 2, kSamplePiece}, {last, kSamplePiece}};
}

RunRecord::RunRecord(Files& disk, PatchFileOfRun patch_file,
                     std::function<void(const std::string&)> tell)
    : disk_(disk), patch_file_(std::move(patch_file)), tell_(std::move(tell)) {}

RunRecord::~RunRecord() { CloseRecord(); }

void RunRecord::CloseRecord() {
  if (handle_ < 0) return;
  try {
    disk_.CloseFile(handle_, false);  // every line added was synced as it was added
  } catch (const PlatformFailure&) {
  }
  handle_ = -1;
}

const std::string* RunRecord::Digest() {
  if (!digest_ && !digest_failed_) {
    try {
      digest_ = patch_file_.digest();
    } catch (const PlatformFailure& failure) {
      digest_failed_ = true;
      tell_(std::string(kRecordName) + ": the patch file cannot be read for its digest (" +
            Why(failure) + "): the record is not used");
    }
  }
  return digest_ ? &*digest_ : nullptr;
}

bool RunRecord::Trustworthy(const Files::NameStatus& found) {
  // Only a file this program made for its user can be a record: one of its own (never a name of
  // a target, of the patch file or of a copy, which a second link would make it), for its owner
  // alone (no other user can have put a line in it), and no longer than a record grows.
  if (found.kind == Kind::kRegular && found.is_users && found.links == 1 &&
      found.permissions == 0600 && found.size <= kLongestRecord) {
    return true;
  }
  TellNotARecord();
  return false;
}

void RunRecord::TellNotARecord() {
  if (told_not_a_record_) return;
  told_not_a_record_ = true;
  tell_(std::string(kRecordName) +
        ": this file is no record of mendex's (one it made for this user alone, with one name "
        "and its first line): it is left as it is, and this run keeps no record");
}

void RunRecord::Load() {
  if (state_ != State::kUnread) return;
  state_ = State::kUntrusted;
  try {
    const Files::NameStatus found = disk_.StatusOf(kRecordName);
    if (found.kind == Kind::kMissing) {
      state_ = State::kMissing;
      return;
    }
    if (!Trustworthy(found)) return;
    const Files::OpenedFile record = disk_.OpenFile(kRecordName, Files::Access::kRead, kInside);
    std::string text(static_cast<std::size_t>(found.size), '\0');
    text.resize(disk_.ReadAt(record.handle, 0, text.data(), text.size()));
    disk_.CloseFile(record.handle, false);
    if (record.identity != found.identity) return;  // swapped meanwhile: not used
    // Its first line says what it is; a record is made with it, in its first write, so that what
    // a loss of power can leave of a new one is a start of that line, and holds no run.
    const std::string first = Line(kFirstLine);
    if (text.compare(0, first.size(), first) != 0 && first.compare(0, text.size(), text) != 0 &&
        text.rfind(kEarlierFirstLine, 0) != 0) {
      TellNotARecord();
      return;
    }
    found_ = found.identity;
    Parse(text);
    state_ = State::kTrusted;
  } catch (const PlatformFailure& failure) {
    tell_(std::string(kRecordName) + ": cannot be read (" + Why(failure) +
          "): it is not used, and this run keeps none");
  }
}

void RunRecord::Parse(const std::string& text) {
  runs_.clear();
  files_.clear();
  for (const auto& [start, line] : CheckedLines(text)) {
    if (start != 0) TakeLine(line);
  }
}

void RunRecord::TakeLine(const std::string& line) {
  std::istringstream fields(line);
  std::string kind;
  int run = 0;
  if (!(fields >> kind >> run)) return;
  if (kind == "run") {
    RunEntry& entry = runs_[run];
    std::string name;
    fields >> entry.digest >> name >> entry.patch_identity.device >> entry.patch_identity.file;
    entry.patch_name = FromHex(name).value_or("");
  } else if (kind == "end") {
    runs_[run].ended = true;
  } else if (kind == "found" || kind == "file") {
    FileEntry entry{run, {}, false};
    std::string name;
    if (!(fields >> entry.before.identity.device >> entry.before.identity.file)) return;
    // A line of an older record names the file alone: it is settled as any other, and proves
    // nothing of what the file held.
    if (kind == "found" && !(fields >> entry.before.size)) return;
    fields >> name;
    entry.before.name = FromHex(name).value_or("");
    if (kind == "found" && !ReadSample(fields, entry.before.sample)) entry.before.size = -1;
    files_.push_back(std::move(entry));
  } else if (kind == "done") {
    FileIdentity identity;
    if (!(fields >> identity.device >> identity.file)) return;
    for (FileEntry& entry : files_) {
      if (entry.run == run && entry.before.identity == identity) entry.settled = true;
    }
  }
}

bool RunRecord::IsOpen(const FileEntry& entry) const {
  if (entry.settled) return false;
  const auto run = runs_.find(entry.run);
  return run == runs_.end() || !run->second.ended;
}

void RunRecord::ReadAgain() {
  if (own_run_ != 0) return;  // what this run wrote there it knows
  state_ = State::kUnread;
  runs_.clear();
  files_.clear();
}

std::vector<FileBefore> RunRecord::CutRunsOn(const FileIdentity& identity) {
  Load();
  std::vector<FileBefore> found;
  for (const FileEntry& entry : files_) {
    if (entry.run == own_run_ || entry.before.identity != identity || !IsOpen(entry)) continue;
    const auto run = runs_.find(entry.run);
    const std::string* ours = Digest();
    if (run == runs_.end() || ours == nullptr || run->second.digest != *ours) continue;
    found.push_back(entry.before);
  }
  return found;
}

RunRecord::OtherRun RunRecord::OtherRunOn(const FileIdentity& identity,
                                          const std::function<std::int64_t()>& size) {
  Load();
  OtherRun other = OtherRun::kNone;
  std::optional<std::int64_t> size_now;
  for (const FileEntry& entry : files_) {
    if (entry.run == own_run_ || entry.before.identity != identity || !IsOpen(entry)) continue;
    // No run changes the length of a file: one of another length is no longer its file.
    if (!size_now) size_now = size();
    if (entry.before.size >= 0 && entry.before.size != *size_now) continue;
    const auto run = runs_.find(entry.run);
    const std::string* ours = Digest();
    if (run == runs_.end() || ours == nullptr || run->second.digest == *ours) continue;
    const bool same_file = run->second.patch_identity == patch_file_.identity ||
                           run->second.patch_name == patch_file_.name;
    if (same_file) return OtherRun::kPatchFileChanged;
    other = OtherRun::kOtherPatchFile;
  }
  return other;
}

bool RunRecord::Report(const std::function<void()>& step, const std::string& what) {
  try {
    step();
    return true;
  } catch (const PlatformFailure& failure) {
    tell_(std::string(kRecordName) + ": " + what + " (" + Why(failure) + ")");
    return false;
  }
}

bool RunRecord::MadeAsFirst() {
  // Trying to make it is the look at whether there is one: where the name is taken, or no file
  // can be made, Load finds out which, as it would have.
  try {
    const Files::OpenedFile made = disk_.OpenFile(kRecordName, Files::Access::kCreateNew, kInside);
    handle_ = made.handle;
    identity_ = made.identity;
    size_ = 0;
    return true;
  } catch (const PlatformFailure&) {
    return false;
  }
}

void RunRecord::LoadOrMake() {
  if (state_ != State::kUnread) return;
  if (!MadeAsFirst()) return Load();
  // Nothing was under the name: the record is this run's own, made now.
  state_ = State::kMissing;
}

void RunRecord::WriteRunStart(const std::string& lines) {
  if (state_ == State::kMissing) {
    if (handle_ < 0) {
      const Files::OpenedFile made =
          disk_.OpenFile(kRecordName, Files::Access::kCreateNew, kInside);
      handle_ = made.handle;
      identity_ = made.identity;
    }
    disk_.WriteAt(handle_, 0, lines);
    size_ = static_cast<std::int64_t>(lines.size());
    disk_.SyncFile(handle_);
    disk_.SyncFolder();
    return;
  }
  const Files::OpenedFile opened = disk_.OpenFile(kRecordName, Files::Access::kReadWrite, kInside);
  handle_ = opened.handle;
  identity_ = opened.identity;
  if (identity_ != found_) Fail(kAccessDenied, kRecordName, "swapped meanwhile");
  size_ = disk_.FileSize(handle_);
  disk_.WriteAt(handle_, size_, lines);
  size_ += static_cast<std::int64_t>(lines.size());
  disk_.SyncFile(handle_);
}

void RunRecord::DropUnstartedRecord() {
  const bool made_here = state_ == State::kMissing && handle_ >= 0;
  CloseRecord();
  if (made_here) RemoveUnusedRecord();
}

bool RunRecord::StartOwnRun(const FileBefore& first_file) {
  LoadOrMake();
  if (state_ != State::kMissing && state_ != State::kTrusted) return false;
  const std::string* digest = Digest();
  if (digest == nullptr) {
    DropUnstartedRecord();
    return false;
  }
  const int number = runs_.empty() ? 1 : runs_.rbegin()->first + 1;
  // The run's first file goes on with the run, in the same write and the same sync, after the
  // record's own first line where the record is new.
  std::string lines = state_ == State::kMissing ? Line(kFirstLine) : std::string();
  lines += Line("run " + std::to_string(number) + " " + *digest + " " + Hex(patch_file_.name) +
                " " + IdentityFields(patch_file_.identity));
  AppendFoundLine(lines, number, first_file);
  const bool started = Report([&] { WriteRunStart(lines); },
                              "no record of this run can be kept, so a block that a crash cuts "
                              "short could not be finished by a later run");
  if (!started) {
    DropUnstartedRecord();
    return false;
  }
  own_run_ = number;
  runs_[number].digest = *digest;
  return true;
}

void RunRecord::RemoveUnusedRecord() {
  // A record this run made and could not make durable names no file: it goes again, so that
  // the run, which goes on without one, leaves none behind. Where that fails too, it holds no
  // run a later one could take for cut (its lines are checked as they are read).
  try {
    disk_.DeleteFile(kRecordName, identity_);
    disk_.SyncFolder();
  } catch (const PlatformFailure&) {
  }
}

bool RunRecord::AppendLines(const std::string& lines) {
  return Report(
      [&] {
        disk_.WriteAt(handle_, size_, lines);
        size_ += static_cast<std::int64_t>(lines.size());
        disk_.SyncFile(handle_);
      },
      "cannot be added to");
}

void RunRecord::BeforeFirstWrite(int handle, const FileIdentity& identity, const std::string& name,
                                 std::int64_t size) {
  if (!usable_ || own_files_.count({identity.device, identity.file}) != 0) return;
  // The file is read as the run reads it: a failure here is the file's, and ends the run.
  FileBefore before{identity, name, size, {}};
  for (const FilePlace& place : SamplePlaces(before.size)) {
    std::string bytes(static_cast<std::size_t>(place.length), '\0');
    bytes.resize(disk_.ReadAt(handle, place.offset, bytes.data(), bytes.size()));
    before.sample.push_back({place.offset, std::move(bytes)});
  }
  bool recorded;
  if (own_run_ == 0) {
    recorded = StartOwnRun(before);
  } else {
    std::string line;
    AppendFoundLine(line, own_run_, before);
    recorded = AppendLines(line);
  }
  if (!recorded) {
    usable_ = false;
    return;
  }
  own_files_.insert({identity.device, identity.file});
  files_.push_back({own_run_, std::move(before), false});
}

std::vector<RunRecord::FileEntry*> RunRecord::SettledBy(const std::vector<FileSeen>& seen) {
  std::vector<FileEntry*> settled;
  const std::string* ours = Digest();
  for (FileEntry& entry : files_) {
    if (entry.run == own_run_ || !IsOpen(entry)) continue;
    const auto run = runs_.find(entry.run);
    if (ours == nullptr || run == runs_.end() || run->second.digest != *ours) continue;
    // Only a file the run had present from its start to its end: one it did not see, even one
    // now under the same name, keeps its part for the run that will.
    const bool was_seen = std::any_of(seen.begin(), seen.end(), [&](const FileSeen& file) {
      return file.identity == entry.before.identity;
    });
    if (was_seen) settled.push_back(&entry);
  }
  return settled;
}

bool RunRecord::SettlesOthers(bool completed, const std::vector<FileSeen>& seen) {
  if (!completed) return false;
  Load();
  return state_ == State::kTrusted && !SettledBy(seen).empty();
}

std::string RunRecord::SettleLines(bool completed, const std::vector<FileSeen>& seen,
                                   const std::function<bool(const FileIdentity&)>& make_durable) {
  std::string lines;
  if (own_run_ != 0 && !left_cut_) {
    lines += Line("end " + std::to_string(own_run_));
    runs_[own_run_].ended = true;
  }
  if (!completed || left_cut_) return lines;
  std::vector<FileIdentity> durable;
  for (FileEntry* entry : SettledBy(seen)) {
    const FileIdentity& identity = entry->before.identity;
    if (std::find(durable.begin(), durable.end(), identity) == durable.end()) {
      if (!make_durable || !make_durable(identity)) continue;
      durable.push_back(identity);
    }
    lines += Line("done " + std::to_string(entry->run) + " " + IdentityFields(identity));
    entry->settled = true;
  }
  return lines;
}

bool RunRecord::AnyOpen() const {
  return std::any_of(files_.begin(), files_.end(),
                     [&](const FileEntry& entry) { return IsOpen(entry); });
}

bool RunRecord::RemoveRecord() {
  CloseRecord();
  return Report(
      [&] {
        disk_.DeleteFile(kRecordName, RecordIdentity());
        disk_.SyncFolder();
      },
      "cannot be removed");
}

void RunRecord::AddEndLines(const std::string& end_lines) {
  if (handle_ < 0) {
    const bool opened = Report(
        [&] {
          const Files::OpenedFile record =
              disk_.OpenFile(kRecordName, Files::Access::kReadWrite, kInside);
          handle_ = record.handle;
          if (record.identity != RecordIdentity()) Fail(kAccessDenied, kRecordName, "swapped");
          size_ = disk_.FileSize(handle_);
        },
        "cannot be added to");
    if (!opened) return CloseRecord();
  }
  AppendLines(end_lines);
  CloseRecord();
}

void RunRecord::BeforePatchFileCloses() {
  Load();
  if (state_ == State::kTrusted && !runs_.empty()) Digest();
}

void RunRecord::Finish(bool completed, const std::vector<FileSeen>& seen,
                       const std::function<bool(const FileIdentity&)>& make_durable) {
  if (own_run_ == 0 && !completed) return DropUnstartedRecord();  // nothing of this run's is on it
  Load();
  const bool exists = own_run_ != 0 || state_ == State::kTrusted;
  if (!exists) return;
  if (completed && !runs_.empty() && Digest() == nullptr) completed = false;
  const std::string end_lines = SettleLines(completed, seen, make_durable);
  // A record with no part left open (or none readable, as one a loss of power cut short before
  // its first run may be) goes; otherwise it learns what this run settled. Where it cannot be
  // removed (a folder closed to writing), what it settled is added, so that none stays open.
  if (!AnyOpen() && (completed || !end_lines.empty())) {
    if (RemoveRecord() || end_lines.empty()) return;
  }
  if (!end_lines.empty()) return AddEndLines(end_lines);
  CloseRecord();
}

}  // namespace mendex
