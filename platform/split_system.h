// The standard streams and the signals of one System with the files of another: a run that
// talks to the user for real while its files are held in a MemorySystem, and so writes,
// creates and deletes nothing on the disk.
#pragma once

#include "platform/system.h"

namespace mendex {

class SplitSystem final : public System {
 public:
  SplitSystem(System& streams, System& files) : streams_(streams), files_(files) {}

  void WriteOutput(std::string_view bytes) override { streams_.WriteOutput(bytes); }
  InputLine ReadInputLine(std::string* line) override { return streams_.ReadInputLine(line); }
  bool InputIsTerminal() override { return streams_.InputIsTerminal(); }
  bool OutputIsTerminal() override { return streams_.OutputIsTerminal(); }
  bool ErrorIsTerminal() override { return streams_.ErrorIsTerminal(); }
  bool TerminalShowsUtf8() override { return streams_.TerminalShowsUtf8(); }
  void WriteError(std::string_view message) noexcept override { streams_.WriteError(message); }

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

  void HoldSignals() override { streams_.HoldSignals(); }
  void ReleaseSignals() noexcept override { streams_.ReleaseSignals(); }

 private:
  System& streams_;
  System& files_;
};

}  // namespace mendex
