// Wrappers that pass every call on to another: a part of a system that changes only a few calls
// of another (a test's that scripts the console or injects faults) derives from one and
// overrides only those. A call added to an interface is added here once, and every wrapper
// passes it on.
#pragma once

#include "platform/system.h"

namespace mendex {

// Files that pass every call on to `target`.
class FilesWrapper : public Files {
 public:
  explicit FilesWrapper(Files& target) : files_(target) {}

  // The files the calls go to.
  Files& files_target() const { return files_; }

  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override {
    return files_.OpenFile(path, access, scope);
  }
  std::int64_t FileSize(int handle) override { return files_.FileSize(handle); }
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override {
    return files_.ReadAt(handle, offset, buffer, count);
  }
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override {
    files_.WriteAt(handle, offset, bytes);
  }
  bool OpenFilesHinderNoOne() override { return files_.OpenFilesHinderNoOne(); }
  void CloseFile(int handle, bool flush_to_storage) override {
    files_.CloseFile(handle, flush_to_storage);
  }
  void DeleteFile(const std::string& path, const FileIdentity& identity) override {
    files_.DeleteFile(path, identity);
  }
  void CopyAttributes(int from, int to) override { files_.CopyAttributes(from, to); }
  void SyncFile(int handle) override { files_.SyncFile(handle); }
  void SyncFolder() override { files_.SyncFolder(); }
  OpenedFile CreateUnnamedFile() override { return files_.CreateUnnamedFile(); }
  void NameFile(int handle, const std::string& path) override { files_.NameFile(handle, path); }
  NameStatus StatusOf(const std::string& path) override { return files_.StatusOf(path); }
  void RenameFile(const std::string& from, const std::string& to) override {
    files_.RenameFile(from, to);
  }
  void ReplaceFile(const std::string& from, const std::string& to) override {
    files_.ReplaceFile(from, to);
  }
  void GiveUsualRights(int handle) override { files_.GiveUsualRights(handle); }
  std::vector<std::string> ListDirectory(const std::string& path) override {
    return files_.ListDirectory(path);
  }
  void EnterFolder(const std::string& path) override { files_.EnterFolder(path); }
  void LockFolder() override { files_.LockFolder(); }
  FileViews* Views() override { return files_.Views(); }
  void ReadInOrderTo(int handle, std::int64_t end) override { files_.ReadInOrderTo(handle, end); }

 private:
  Files& files_;
};

// All three parts of a system, passing every call on to the parts of `target`.
class SystemWrapper : public Streams, public Signals, public FilesWrapper {
 public:
  explicit SystemWrapper(Host target)
      : FilesWrapper(target.files), streams_(target.streams), signals_(target.signals) {}

  // The parts the calls go to.
  Streams& streams_target() const { return streams_; }
  Signals& signals_target() const { return signals_; }

  void WriteOutput(std::string_view bytes) override { streams_.WriteOutput(bytes); }
  InputLine ReadInputLine(std::string* line) override { return streams_.ReadInputLine(line); }
  bool InputIsTerminal() override { return streams_.InputIsTerminal(); }
  bool OutputIsTerminal() override { return streams_.OutputIsTerminal(); }
  bool ErrorIsTerminal() override { return streams_.ErrorIsTerminal(); }
  bool TerminalShowsUtf8() override { return streams_.TerminalShowsUtf8(); }
  void WriteError(std::string_view message) noexcept override { streams_.WriteError(message); }
  bool HasWindowOfItsOwn() override { return streams_.HasWindowOfItsOwn(); }
  void ClearScreen() override { streams_.ClearScreen(); }

  void HoldSignals() override { signals_.HoldSignals(); }
  void ReleaseSignals() noexcept override { signals_.ReleaseSignals(); }

 private:
  Streams& streams_;
  Signals& signals_;
};

}  // namespace mendex
