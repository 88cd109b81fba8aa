/*
 * Keeps one run's output and file effects in memory, then works out what the run left different
 * from the page's files. Writes to both streams go into one transcript through Add, while OpenFile
 * notes the identity of each file opened other than for reading. Changes, meant for after the run,
 * compares the folder's listing with the run's own and uses those identities to pass over files
 * that cannot differ. What remains is told either as stretches over the page's bytes or whole, and
 * ContentsOf rebuilds the full bytes from either form.
 */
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
  folder_.BeginRun();
}

// Out of line, as for every class with more than one base here: defined in the header, the
// destructor's thunks are emitted by every file that uses the class, and MinGW's link-time
// optimization then finds them defined more than once.
BrowserSystem::~BrowserSystem() = default;

void BrowserSystem::Add(bool is_error, std::string_view bytes) {
  // An empty write leaves no piece, so every piece covers at least one byte.
  if (bytes.empty()) return;
  transcript_ += bytes;
  // Writes in a row to the same stream share a piece: "one " then "two\n" give one piece ending at
  // 8, and "cause\n" on standard error then opens another ending at 14.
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
  // Only the first read past the typed lines sets the mark; later output or reads must not move
  // it, or the question would no longer end there.
  if (read == InputLine::kNone && !asked_at_) asked_at_ = transcript_.size();
  return read;
}

Files::OpenedFile BrowserSystem::OpenFile(const std::string& path, Access access, Scope scope) {
  const OpenedFile opened = MemoryFiles::OpenFile(path, access, scope);
  if (OpensForWriting(access)) {
    // Kept by identity rather than by name, so the mark still holds after the file is renamed.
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

std::optional<BrowserSystem::Change> BrowserSystem::WrittenOver(
    const std::string& name, const std::vector<MemoryFiles::DiskChange>& over) {
  const OpenedFile now = MemoryFiles::OpenFile(name, Access::kRead, Scope::kAnyPath);
  // The size is read while the handle is still open, and it shows a change of length even where no
  // stretch was written.
  const std::int64_t size = FileSize(now.handle);
  CloseFile(now.handle, false);
  if (now.identity.device != PageFolder::kDevice) return std::nullopt;
  Change change{name, ChangeKind::kChanged, {}, true, size, {}, {}};
  const auto written = std::find_if(over.begin(), over.end(), [&](const auto& disk_change) {
    return disk_change.identity == now.identity;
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
  // With sizes equal, only the stretches need comparing, since the bytes around them are the
  // page's own. Writing "45" at 4 over "0123456789" therefore counts as no difference.
  if (change.size != static_cast<std::int64_t>(page.size())) return true;
  const std::string_view written(change.written);
  return std::any_of(change.stretches.begin(), change.stretches.end(), [&](const auto& stretch) {
    return written.substr(stretch.at, stretch.size) !=
           std::string_view(page).substr(static_cast<std::size_t>(stretch.offset), stretch.size);
  });
}

BrowserSystem::Change Whole(std::string name, BrowserSystem::ChangeKind kind,
                            std::string contents) {
  BrowserSystem::Change change{std::move(name), kind, std::move(contents), false, 0, {}, {}};
  // Taken from the member, because the parameter has already been moved from.
  change.size = static_cast<std::int64_t>(change.contents.size());
  return change;
}

}  // namespace

std::string BrowserSystem::ContentsOf(const Change& change) const {
  if (!change.over_page_file) return change.contents;
  std::string bytes = *folder_.BytesOf(change.name);
  // Sizing comes first, so a gap past the page's end reads as zeros: 20 bytes with "!" written at
  // 22 become 23, with zeros at 20 and 21.
  bytes.resize(static_cast<std::size_t>(change.size), '\0');
  for (const MemoryFiles::Stretch& stretch : change.stretches) {
    bytes.replace(static_cast<std::size_t>(stretch.offset), stretch.size,
                  change.written.substr(stretch.at, stretch.size));
  }
  return bytes;
}

std::vector<BrowserSystem::Change> BrowserSystem::Changes() {
  const std::vector<std::string> given = folder_.ListDirectory(".");
  const std::vector<std::string> left = ListDirectory(".");
  const std::vector<MemoryFiles::DiskChange> over = ChangesToDisk();
  std::vector<Change> changes;
  for (const std::string& name : given) {
    // The binary searches here and below need both listings in sorted order.
    if (!std::binary_search(left.begin(), left.end(), name)) {
      changes.push_back(Whole(name, ChangeKind::kDeleted, {}));
    } else if (MayDiffer(name)) {
      std::optional<Change> change = WrittenOver(name, over);
      if (!change) change = Whole(name, ChangeKind::kChanged, Contents(name).value_or(""));
      // Not null here, as MayDiffer returns false for a file without bytes.
      const std::string& page = *folder_.BytesOf(name);
      if (change->over_page_file ? Differs(*change, page) : change->contents != page) {
        changes.push_back(std::move(*change));
      }
    }
  }
  // Created files follow all changed and deleted ones in the result.
  for (const std::string& name : left) {
    if (std::binary_search(given.begin(), given.end(), name)) continue;
    changes.push_back(Whole(name, ChangeKind::kCreated, Contents(name).value_or("")));
  }
  return changes;
}

}  // namespace mendex
