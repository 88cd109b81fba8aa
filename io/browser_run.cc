#include "io/browser_run.h"

#include <algorithm>
#include <utility>

#include "platform/failure.h"

namespace mendex {
namespace {

bool OpensForWriting(Files::Access access) {
  return access != Files::Access::kRead && access != Files::Access::kReadOrProbe;
}

}  // namespace

BrowserSystem::BrowserSystem(PageFolder& folder, std::string typed)
    : MemoryFiles(&folder), folder_(folder), typed_(std::move(typed)) {
  folder_.ForgetUnreadAskedFor();
}

// Out of line, as for every class with more than one base here: defined in the header, the
// destructor's thunks are emitted by every file that uses the class, and MinGW's link-time
// optimization then finds them defined more than once.
BrowserSystem::~BrowserSystem() = default;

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

Streams::InputLine BrowserSystem::ReadInputLine(std::string* line) {
  const InputLine read = typed_.Next(line);
  if (read == InputLine::kNone && !asked_at_) asked_at_ = transcript_.size();
  return read;
}

Files::OpenedFile BrowserSystem::OpenFile(const std::string& path, Access access, Scope scope) {
  const OpenedFile opened = MemoryFiles::OpenFile(path, access, scope);
  if (OpensForWriting(access)) {
    opened_for_writing_.insert({opened.identity.device, opened.identity.file});
  }
  return opened;
}

bool BrowserSystem::MayDiffer(const std::string& name) {
  // A file the page has not read was never opened, and a file opened for reading only is the
  // page's own; any other is compared.
  if (folder_.BytesOf(name) == nullptr) return false;
  const OpenedFile now = MemoryFiles::OpenFile(name, Access::kRead, Scope::kAnyPath);
  CloseFile(now.handle, false);
  return now.identity.device != PageFolder::kDevice ||
         opened_for_writing_.count({now.identity.device, now.identity.file}) != 0;
}

std::vector<BrowserSystem::Change> BrowserSystem::Changes() {
  const std::vector<std::string> given = folder_.ListDirectory(".");
  const std::vector<std::string> left = ListDirectory(".");
  std::vector<Change> changes;
  for (const std::string& name : given) {
    if (!std::binary_search(left.begin(), left.end(), name)) {
      changes.push_back({name, ChangeKind::kDeleted, {}});
    } else if (MayDiffer(name)) {
      std::string contents = Contents(name).value_or(std::string());
      if (contents != *folder_.BytesOf(name)) {
        changes.push_back({name, ChangeKind::kChanged, std::move(contents)});
      }
    }
  }
  for (const std::string& name : left) {
    if (std::binary_search(given.begin(), given.end(), name)) continue;
    changes.push_back({name, ChangeKind::kCreated, Contents(name).value_or(std::string())});
  }
  return changes;
}

}  // namespace mendex
