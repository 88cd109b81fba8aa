/*
 * Serves the page's files to a run out of a map from normalized path to size, state and bytes.
 * List enters a file, Load gives out its buffer, and OpenFile then hands out a numbered handle
 * pointing at the map entry, which reads and size queries reach through Open. Opening a file still
 * unread fails and notes its path for the page. Requests to write, rename, replace or delete end
 * in a failure.
 */
#include "platform/browser_system.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/failure.h"

namespace mendex {
namespace {

// "./A.EXE" and "A.EXE" name the same file; "fixed/" and "fixed" the same folder.
std::string Normalized(std::string path) {
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  while (!path.empty() && path.back() == '/') path.pop_back();
  // The empty path stands for the folder itself, so "." and "./" both come out as "", while
  // "./fixed/" becomes "fixed".
  return path == "." ? std::string() : path;
}

}  // namespace

void PageFolder::List(const std::string& path, std::int64_t size) {
  File& file = files_[Normalized(path)];
  // A path listed again takes a new identity and goes back to unread with no bytes, so it must be
  // loaded again before OpenFile accepts it.
  file = File{{PageFolder::kDevice, next_identity_++}, size, State::kUnread, {}};
}

char* PageFolder::Load(const std::string& path) {
  const auto listed = files_.find(Normalized(path));
  if (listed == files_.end()) return nullptr;
  File& file = listed->second;
  file.bytes.assign(static_cast<std::size_t>(file.size), '\0');
  file.state = State::kLoaded;
  // The pointer belongs to the entry's string: a later List, Load or MarkUnreadable of the same
  // path may invalidate it.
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
  // A loaded file of no bytes gives a pointer to an empty string, so nullptr still means not
  // loaded.
  if (listed == files_.end() || listed->second.state != State::kLoaded) return nullptr;
  return &listed->second.bytes;
}

void PageFolder::WatchReads(const std::vector<std::string>& paths, ReadWatcher told) {
  watched_.clear();
  for (const std::string& path : paths) {
    const std::string key = Normalized(path);
    // Comparing normalized keys keeps "B.PAT" and "./B.PAT" from adding their size to the total
    // twice.
    if (key.empty() || std::find(watched_.begin(), watched_.end(), key) != watched_.end()) continue;
    watched_.push_back(key);
  }
  told_ = watched_.empty() ? nullptr : told;
}

void PageFolder::ReadInOrderTo(int handle, std::int64_t end) {
  if (told_ == nullptr) return;
  const File& file = Open(handle);
  std::int64_t total = 0;
  std::optional<std::int64_t> reached;
  for (const std::string& path : watched_) {
    const auto listed = files_.find(path);
    if (listed == files_.end()) continue;
    // Handles point into files_, so comparing addresses finds the watched entry. With sizes 10, 4
    // and 6, reading the second to 3 tells 13 of 20; the loop runs on past the match to complete
    // the total.
    if (!reached && &listed->second == &file) reached = total + std::min(end, file.size);
    total += listed->second.size;
  }
  if (reached) told_(*reached, total);
}

void PageFolder::NameFile(int, const std::string& path) { Fail(kWriteProtected, path, {}); }

Files::NameStatus PageFolder::StatusOf(const std::string& path) {
  NameStatus status;
  const auto listed = files_.find(Normalized(path));
  if (listed == files_.end()) return status;
  status.kind = NameStatus::Kind::kRegular;
  status.identity = listed->second.identity;
  status.size = listed->second.size;
  status.is_users = true;
  return status;
}

Files::OpenedFile PageFolder::OpenFile(const std::string& path, Access access, Scope) {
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
  // A std::map does not move its entries when others are added, and entries of files_ are not
  // erased here, so the pointer outlasts later listings.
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
  // The check above keeps the difference positive before the cast. For size 10, offset 8 and count
  // 5, n is 2.
  const std::size_t n = std::min(static_cast<std::size_t>(file.size - offset), count);
  file.bytes.copy(buffer, n, static_cast<std::size_t>(offset));
  return n;
}

void PageFolder::WriteAt(int handle, std::int64_t, std::string_view) {
  // Called for its check alone: an unknown handle fails as a bad file number before the write is
  // refused.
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
  // The slash keeps "fixed" from matching "fixed2/A.EXE"; the empty prefix matches every path.
  const std::string prefix = folder.empty() ? "" : folder + "/";
  std::set<std::string> names;  // a sub-folder once, however many files it holds
  for (const auto& [listed, file] : files_) {
    if (listed.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = listed.substr(prefix.size());
    // Without a slash, find gives npos and the whole name is kept; "fixed/A.EXE" seen from the top
    // gives "fixed".
    names.insert(rest.substr(0, rest.find('/')));
  }
  return {names.begin(), names.end()};
}

}  // namespace mendex
