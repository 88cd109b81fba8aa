// A System for driving a whole run in-process: the console is scripted (typed lines in, output
// collected) and the files are real ones in a directory of the test's. Faults come from a
// FaultSystem in front of it.
#pragma once

#include <string>
#include <vector>

#include "platform/native_system.h"
#include "platform/scripted_streams.h"

namespace mendex::testing {

class ScriptedSystem final : public ScriptedStreams {
 public:
  // The files, for what a test does to them beyond the program's own calls.
  NativeSystem& files() { return files_; }

  // Files are relative to `folder`; `input` is what the user types, lines ended by "\n".
  ScriptedSystem(NativeFolder folder, std::string input)
      : ScriptedStreams(std::move(input)), files_(folder) {}

  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override {
    return files_.OpenFile(path, access, scope);
  }
  std::int64_t FileSize(int handle) override { return files_.FileSize(handle); }
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override {
    return files_.ReadAt(handle, offset, buffer, count);
  }
  bool ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) override {
    return files_.ReadFromView(handle, offset, buffer, count);
  }
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override {
    files_.WriteAt(handle, offset, bytes);
  }
  void CloseFile(int handle, bool flush_to_storage) override {
    files_.CloseFile(handle, flush_to_storage);
  }
  void DeleteFile(const std::string& path, const FileIdentity& identity) override {
    files_.DeleteFile(path, identity);
  }
  void CopyPermissions(int from, int to) override { files_.CopyPermissions(from, to); }
  void RenameFile(const std::string& from, const std::string& to) override {
    files_.RenameFile(from, to);
  }
  std::vector<std::string> ListDirectory(const std::string& path) override {
    return files_.ListDirectory(path);
  }

 private:
  NativeSystem files_;
};

}  // namespace mendex::testing
