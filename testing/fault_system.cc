#include "testing/fault_system.h"

#include <algorithm>

#include "platform/errno_table.h"
#include "platform/failure.h"

namespace mendex::testing {

// Out of line, so that its thunks are emitted once (see BrowserSystem's).
FaultSystem::~FaultSystem() = default;

void FaultSystem::FailAt(Op op, const std::string& path, int error_number, int nth) {
  faults_.push_back({op, path, error_number, nth});
}

void FaultSystem::FailWriteAfter(const std::string& path, std::size_t bytes_written,
                                 int error_number, int nth) {
  faults_.push_back({Op::kWrite, path, error_number, nth, bytes_written});
}

int FaultSystem::Count(std::string_view prefix) const {
  int count = 0;
  for (const std::string& entry : log) count += entry.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

void FaultSystem::Happen(Op op, const std::string& path, const std::string& entry,
                         const std::function<void(std::size_t)>& write_part) {
  if (before_operation) before_operation(op, path);
  for (Fault& fault : faults_) {
    if (fault.op != op || (!fault.path.empty() && fault.path != path)) continue;
    // Counted for each fault from when it was planted: with nth 2 the first match passes, the
    // second fails and the third passes again. A fault that fires throws, so those after it in the
    // list do not count that operation.
    ++fault.seen;
    if (fault.nth == 0 || fault.seen == fault.nth) {
      if (!entry.empty()) log.push_back("failed " + entry);
      // FailAt leaves bytes_written at 0, so nothing is written; with 7, the first 7 bytes reach
      // the inner System before the failure.
      if (fault.bytes_written > 0 && write_part) write_part(fault.bytes_written);
      Fail(FailureForErrno(fault.error_number), {}, ReasonForErrno(fault.error_number));
    }
  }
  if (!entry.empty()) log.push_back(entry);
}

void FaultSystem::WriteOutput(std::string_view bytes) {
  Happen(Op::kOutput, "", "");
  streams_target().WriteOutput(bytes);
}

void FaultSystem::ClearScreen() {
  Happen(Op::kOutput, "", "");
  streams_target().ClearScreen();
}

Streams::InputLine FaultSystem::ReadInputLine(std::string* line) {
  Happen(Op::kInput, "", "");
  return streams_target().ReadInputLine(line);
}

Files::OpenedFile FaultSystem::OpenFile(const std::string& path, Access access, Scope scope) {
  Happen(Op::kOpen, path, "open " + path);
  const OpenedFile opened = files_target().OpenFile(path, access, scope);
  paths_[opened.handle] = path;
  return opened;
}

std::int64_t FaultSystem::FileSize(int handle) {
  Happen(Op::kSize, paths_[handle], "");
  return files_target().FileSize(handle);
}

std::size_t FaultSystem::ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  const std::string& path = paths_[handle];
  Happen(Op::kRead, path,
         "read " + path + " " + std::to_string(offset) + " " + std::to_string(count));
  return files_target().ReadAt(handle, offset, buffer, count);
}

bool FaultSystem::ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  const std::string& path = paths_[handle];
  Happen(Op::kRead, path, "");
  if (!files_target().Views()->ReadFromView(handle, offset, buffer, count))
    return false;  // a ReadAt follows
  log.push_back("view " + path + " " + std::to_string(offset) + " " + std::to_string(count));
  return true;
}

bool FaultSystem::ViewShowsReach(int handle, std::int64_t end) {
  const std::string& path = paths_[handle];
  Happen(Op::kRead, path, "");
  if (!files_target().Views()->ViewShowsReach(handle, end)) return false;  // the file is asked
  log.push_back("reach " + path + " " + std::to_string(end));
  return true;
}

void FaultSystem::WriteAt(int handle, std::int64_t offset, std::string_view bytes) {
  const std::string& path = paths_[handle];
  if (before_write) before_write(path, offset, bytes);
  Happen(Op::kWrite, path,
         "write " + path + " " + std::to_string(offset) + " " + std::to_string(bytes.size()),
         [&](std::size_t part) {
           files_target().WriteAt(handle, offset, bytes.substr(0, std::min(part, bytes.size())));
         });
  files_target().WriteAt(handle, offset, bytes);
}

void FaultSystem::CloseFile(int handle, bool flush_to_storage) {
  const std::string path = paths_[handle];
  paths_.erase(handle);
  try {
    if (flush_to_storage) Happen(Op::kFlush, path, "flush " + path);
    Happen(Op::kClose, path, "close " + path);
  } catch (const PlatformFailure&) {
    files_target().CloseFile(handle, false);  // the handle is gone even when the close fails
    throw;
  }
  files_target().CloseFile(handle, flush_to_storage);
}

void FaultSystem::RenameFile(const std::string& from, const std::string& to) {
  Happen(Op::kRename, from, "rename " + from + " " + to);
  files_target().RenameFile(from, to);
  for (auto& [handle, path] : paths_) {
    if (path == from) path = to;
  }
}

void FaultSystem::SyncFile(int handle) {
  const std::string& path = paths_[handle];
  Happen(Op::kSync, path, "sync " + path);
  files_target().SyncFile(handle);
}

void FaultSystem::SyncFolder() {
  Happen(Op::kSync, ".", "sync folder");
  files_target().SyncFolder();
}

void FaultSystem::HoldSignals() {
  log.push_back("hold");
  signals_target().HoldSignals();
}

void FaultSystem::ReleaseSignals() noexcept {
  try {
    log.push_back("release");
  } catch (...) {
    // A test that runs out of memory here learns of it elsewhere.
  }
  signals_target().ReleaseSignals();
}

void FaultSystem::DeleteFile(const std::string& path, const FileIdentity& identity) {
  Happen(Op::kDelete, path, "delete " + path);
  files_target().DeleteFile(path, identity);
}

}  // namespace mendex::testing
