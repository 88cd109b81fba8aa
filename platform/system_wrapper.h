// A System that passes every call on to another. A System that changes only a few calls of
// another (the dry run's, a test's that scripts the console or injects faults) derives from it
// and overrides only those; a call added to System is added here once, and every wrapper
// passes it on.
#pragma once

#include "platform/system.h"

namespace mendex {

class SystemWrapper : public System {
 public:
  explicit SystemWrapper(System& target) : target_(target) {}

  // The System the calls go to.
  System& target() const { return target_; }

  void WriteOutput(std::string_view bytes) override { target_.WriteOutput(bytes); }
  InputLine ReadInputLine(std::string* line) override { return target_.ReadInputLine(line); }
  bool InputIsTerminal() override { return target_.InputIsTerminal(); }
  bool OutputIsTerminal() override { return target_.OutputIsTerminal(); }
  bool ErrorIsTerminal() override { return target_.ErrorIsTerminal(); }
  bool TerminalShowsUtf8() override { return target_.TerminalShowsUtf8(); }
  void WriteError(std::string_view message) noexcept override { target_.WriteError(message); }
  void ClearScreen() override { target_.ClearScreen(); }

  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override {
    return target_.OpenFile(path, access, scope);
  }
  std::int64_t FileSize(int handle) override { return target_.FileSize(handle); }
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override {
    return target_.ReadAt(handle, offset, buffer, count);
  }
  bool ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) override {
    return target_.ReadFromView(handle, offset, buffer, count);
  }
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override {
    target_.WriteAt(handle, offset, bytes);
  }
  bool ViewShowsReach(int handle, std::int64_t end) override {
    return target_.ViewShowsReach(handle, end);
  }
  bool OpenFilesHinderNoOne() override { return target_.OpenFilesHinderNoOne(); }
  void CloseFile(int handle, bool flush_to_storage) override {
    target_.CloseFile(handle, flush_to_storage);
  }
  void DeleteFile(const std::string& path, const FileIdentity& identity) override {
    target_.DeleteFile(path, identity);
  }
  void CopyAttributes(int from, int to) override { target_.CopyAttributes(from, to); }
  void SyncFile(int handle) override { target_.SyncFile(handle); }
  void SyncFolder() override { target_.SyncFolder(); }
  OpenedFile CreateUnnamedFile() override { return target_.CreateUnnamedFile(); }
  void NameFile(int handle, const std::string& path) override { target_.NameFile(handle, path); }
  NameStatus StatusOf(const std::string& path) override { return target_.StatusOf(path); }
  void RenameFile(const std::string& from, const std::string& to) override {
    target_.RenameFile(from, to);
  }
  void ReplaceFile(const std::string& from, const std::string& to) override {
    target_.ReplaceFile(from, to);
  }
  void GiveUsualRights(int handle) override { target_.GiveUsualRights(handle); }
  void EnterFolder(const std::string& path) override { target_.EnterFolder(path); }
  std::vector<std::string> ListDirectory(const std::string& path) override {
    return target_.ListDirectory(path);
  }

  void LockFolder() override { target_.LockFolder(); }

  void HoldSignals() override { target_.HoldSignals(); }
  void ReleaseSignals() noexcept override { target_.ReleaseSignals(); }

 private:
  System& target_;
};

}  // namespace mendex
