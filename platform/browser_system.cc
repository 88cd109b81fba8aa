#include "platform/browser_system.h"

#include <algorithm>
#include <utility>

#include "platform/failure.h"

namespace mendex {
namespace {

// The device number of the page's files, which no file in memory has.
constexpr std::uint64_t kPageDevice = 0x70616765;  // "page"

// "./A.EXE" and "A.EXE" name the same file; "fixed/" and "fixed" the same folder.
std::string Normalized(std::string path) {
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path == "." ? std::string() : path;
}

bool OpensForWriting(System::Access access) {
  return access != System::Access::kRead && access != System::Access::kReadOrProbe;
}

}  // namespace

void PageFolder::List(const std::string& path, std::int64_t size) {
  File& file = files_[Normalized(path)];
  file = File{{kPageDevice, next_identity_++}, size, State::kUnread, {}};
}

char* PageFolder::Load(const std::string& path) {
  const auto listed = files_.find(Normalized(path));
  if (listed == files_.end()) return nullptr;
  File& file = listed->second;
  file.bytes.assign(static_cast<std::size_t>(file.size), '\0');
  file.state = State::kLoaded;
  return file.bytes.data();
}

void PageFolder::MarkUnreadable(const std::string& path) {
  const auto listed = files_.find(Normalized(path));
  if (listed == files_.end()) return;
  listed->second.state = State::kUnreadable;
  listed->second.bytes.clear();
}

const std::string* PageFolder::BytesOf(const std::string& path) const {
  const auto listed = files_.find(Normalized(path));
  if (listed == files_.end() || listed->second.state != State::kLoaded) return nullptr;
  return &listed->second.bytes;
}

void PageFolder::WatchReads(const std::string& path, ReadWatcher told) {
  watched_ = Normalized(path);
  told_ = watched_.empty() ? nullptr : told;
}

void PageFolder::NameFile(int, const std::string& path) { Fail(kWriteProtected, path, {}); }

System::NameStatus PageFolder::StatusOf(const std::string& path) {
  NameStatus status;
  const auto listed = files_.find(Normalized(path));
  if (listed == files_.end()) return status;
  status.kind = NameStatus::Kind::kRegular;
  status.identity = listed->second.identity;
  status.size = listed->second.size;
  status.is_users = true;
  return status;
}

System::InputLine PageFolder::ReadInputLine(std::string* line) {
  line->clear();
  return InputLine::kNone;
}

System::OpenedFile PageFolder::OpenFile(const std::string& path, Access access, Scope) {
  const std::string key = Normalized(path);
  const auto listed = files_.find(key);
  if (listed == files_.end()) Fail(kFileNotFound);
  const File& file = listed->second;
  if (access == Access::kCreateNew) Fail(kOtherSystemFailure, path, "the name is taken");
  if (file.state == State::kUnread) {
    if (std::find(unread_asked_for_.begin(), unread_asked_for_.end(), key) ==
        unread_asked_for_.end()) {
      unread_asked_for_.push_back(key);
    }
    Fail(kDriveNotReady, path, "the page has not read the file yet");
  }
  if (file.state == State::kUnreadable) {
    Fail(kMediaError, path, "the browser could not read the file");
  }
  const int handle = next_handle_++;
  handles_[handle] = &file;
  return {handle, file.identity, false};
}

const PageFolder::File& PageFolder::Open(int handle) const {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) Fail(kBadFileNumber);
  return *open->second;
}

std::int64_t PageFolder::FileSize(int handle) { return Open(handle).size; }

std::size_t PageFolder::ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  const File& file = Open(handle);
  if (offset < 0 || offset >= file.size) return 0;
  const std::size_t n = std::min(static_cast<std::size_t>(file.size - offset), count);
  file.bytes.copy(buffer, n, static_cast<std::size_t>(offset));
  if (told_ != nullptr) {
    const auto watched = files_.find(watched_);
    if (watched != files_.end() && &watched->second == &file) {
      told_(offset + static_cast<std::int64_t>(n), file.size);
    }
  }
  return n;
}

void PageFolder::WriteAt(int handle, std::int64_t, std::string_view) {
  Open(handle);
  Fail(kWriteProtected);
}

void PageFolder::CloseFile(int handle, bool) {
  if (handles_.erase(handle) == 0) Fail(kBadFileNumber);
}

void PageFolder::DeleteFile(const std::string&, const FileIdentity&) { Fail(kWriteProtected); }

void PageFolder::RenameFile(const std::string&, const std::string&) { Fail(kWriteProtected); }

void PageFolder::ReplaceFile(const std::string&, const std::string&) { Fail(kWriteProtected); }

void PageFolder::EnterFolder(const std::string& path) {
  Fail(kPathNotFound, path, "the page's files are in no folder of their own");
}

std::vector<std::string> PageFolder::ListDirectory(const std::string& path) {
  const std::string folder = Normalized(path);
  const std::string prefix = folder.empty() ? "" : folder + "/";
  std::set<std::string> names;  // a sub-folder once, however many files it holds
  for (const auto& [listed, file] : files_) {
    if (listed.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = listed.substr(prefix.size());
    names.insert(rest.substr(0, rest.find('/')));
  }
  return {names.begin(), names.end()};
}

BrowserSystem::BrowserSystem(PageFolder& folder, std::string typed)
    : HeldFiles(folder, std::move(typed)), SystemWrapper(memory), folder_(folder) {
  folder_.ForgetUnreadAskedFor();
}

void BrowserSystem::Add(bool is_error, std::string_view bytes) {
  if (bytes.empty()) return;
  transcript_ += bytes;
  if (!pieces_.empty() && pieces_.back().is_error == is_error) {
    pieces_.back().end = transcript_.size();
  } else {
    pieces_.push_back({is_error, transcript_.size()});
  }
}

void BrowserSystem::WriteError(std::string_view message) noexcept {
  try {
    Add(true, message);
  } catch (...) {
    // Out of memory: standard error never fails, it loses the message.
  }
}

System::InputLine BrowserSystem::ReadInputLine(std::string* line) {
  const InputLine read = SystemWrapper::ReadInputLine(line);
  if (read == InputLine::kNone && !asked_at_) asked_at_ = transcript_.size();
  return read;
}

System::OpenedFile BrowserSystem::OpenFile(const std::string& path, Access access, Scope scope) {
  const OpenedFile opened = SystemWrapper::OpenFile(path, access, scope);
  if (OpensForWriting(access)) {
    opened_for_writing_.insert({opened.identity.device, opened.identity.file});
  }
  return opened;
}

bool BrowserSystem::MayDiffer(const std::string& name) {
  // A file the page has not read was never opened, and a file opened for reading only is the
  // page's own; any other is compared.
  if (folder_.BytesOf(name) == nullptr) return false;
  const OpenedFile now = memory.OpenFile(name, Access::kRead, Scope::kAnyPath);
  memory.CloseFile(now.handle, false);
  return now.identity.device != kPageDevice ||
         opened_for_writing_.count({now.identity.device, now.identity.file}) != 0;
}

std::optional<BrowserSystem::Change> BrowserSystem::WrittenOver(
    const std::string& name, const std::vector<MemorySystem::DiskChange>& over) {
  const OpenedFile now = memory.OpenFile(name, Access::kRead, Scope::kAnyPath);
  const std::int64_t size = memory.FileSize(now.handle);
  memory.CloseFile(now.handle, false);
  if (now.identity.device != kPageDevice) return std::nullopt;
  Change change{name, ChangeKind::kChanged, {}, true, size, {}, {}};
  const auto written = std::find_if(over.begin(), over.end(), [&](const auto& disk_change) {
    return disk_change.identity.device == now.identity.device &&
           disk_change.identity.file == now.identity.file;
  });
  if (written != over.end()) {
    change.stretches = written->stretches;
    change.written = written->bytes;
  }
  return change;
}

namespace {

// Whether the file `change` tells differs from the page's `page` bytes.
bool Differs(const BrowserSystem::Change& change, const std::string& page) {
  if (change.size != static_cast<std::int64_t>(page.size())) return true;
  const std::string_view written(change.written);
  return std::any_of(change.stretches.begin(), change.stretches.end(), [&](const auto& stretch) {
    return written.substr(stretch.at, stretch.size) !=
           std::string_view(page).substr(static_cast<std::size_t>(stretch.offset), stretch.size);
  });
}

BrowserSystem::Change Whole(std::string name, BrowserSystem::ChangeKind kind, std::string contents) {
  BrowserSystem::Change change{std::move(name), kind, std::move(contents), false, 0, {}, {}};
  change.size = static_cast<std::int64_t>(change.contents.size());
  return change;
}

}  // namespace

std::string BrowserSystem::ContentsOf(const Change& change) const {
  if (!change.over_page_file) return change.contents;
  std::string bytes = *folder_.BytesOf(change.name);
  bytes.resize(static_cast<std::size_t>(change.size), '\0');
  for (const MemorySystem::Stretch& stretch : change.stretches) {
    bytes.replace(static_cast<std::size_t>(stretch.offset), stretch.size,
                  change.written.substr(stretch.at, stretch.size));
  }
  return bytes;
}

std::vector<BrowserSystem::Change> BrowserSystem::Changes() {
  const std::vector<std::string> given = folder_.ListDirectory(".");
  const std::vector<std::string> left = memory.ListDirectory(".");
  const std::vector<MemorySystem::DiskChange> over = memory.ChangesToDisk();
  std::vector<Change> changes;
  for (const std::string& name : given) {
    if (!std::binary_search(left.begin(), left.end(), name)) {
      changes.push_back(Whole(name, ChangeKind::kDeleted, {}));
    } else if (MayDiffer(name)) {
      std::optional<Change> change = WrittenOver(name, over);
      if (!change) change = Whole(name, ChangeKind::kChanged, memory.Contents(name).value_or(""));
      const std::string& page = *folder_.BytesOf(name);
      if (change->over_page_file ? Differs(*change, page) : change->contents != page) {
        changes.push_back(std::move(*change));
      }
    }
  }
  for (const std::string& name : left) {
    if (std::binary_search(given.begin(), given.end(), name)) continue;
    changes.push_back(Whole(name, ChangeKind::kCreated, memory.Contents(name).value_or("")));
  }
  return changes;
}

}  // namespace mendex
