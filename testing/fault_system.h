// A System that forwards to another, logs every file operation, and fails the operations a
// test chooses, with the errno it chooses: the faults that a real directory cannot be made to
// show on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace mendex::testing {

class FaultSystem final : public System {
 public:
  enum class Op { kOpen, kRead, kWrite, kFlush, kClose, kDelete, kOutput, kInput };

  explicit FaultSystem(System& inner) : inner_(inner) {}

  // Makes the `nth` operation `op` on `path` (counted from 1; 0 for every one) fail as the
  // operating system would with `error_number`. An empty path stands for any path; the console
  // and the keyboard have none. A failing flush or close still closes the file.
  void FailAt(Op op, const std::string& path, int error_number, int nth = 1);

  // One line per file operation, in order: "open A.EXE", "read A.EXE 4096 3",
  // "write A.EXE 4096 3", "flush A.EXE" (a close that flushes comes after it), "close A.EXE",
  // "delete A.EXE"; one that failed has "failed " before it.
  std::vector<std::string> log;
  // How many lines of the log start with `prefix`.
  int Count(std::string_view prefix) const;

  // Called with every write before it is passed on.
  std::function<void(const std::string& path, std::int64_t offset, std::string_view bytes)>
      before_write;

  void WriteOutput(std::string_view bytes) override;
  InputLine ReadInputLine(std::string* line) override;
  bool InputIsTerminal() override { return inner_.InputIsTerminal(); }
  bool OutputIsTerminal() override { return inner_.OutputIsTerminal(); }
  void WriteFatalError(std::string_view message) noexcept override {
    inner_.WriteFatalError(message);
  }

  int OpenFile(const std::string& path, Access access) override;
  std::int64_t FileSize(int handle) override { return inner_.FileSize(handle); }
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override;
  void CloseFile(int handle, bool flush_to_storage) override;
  void DeleteFile(const std::string& path) override;
  std::vector<std::string> ListDirectory(const std::string& path) override {
    return inner_.ListDirectory(path);
  }

  void HoldSignals() override { inner_.HoldSignals(); }
  void ReleaseSignals() noexcept override { inner_.ReleaseSignals(); }

 private:
  struct Fault {
    Op op;
    std::string path;
    int error_number;
    int nth;
    int seen = 0;
  };

  // Logs `entry` and fails it when a fault says so.
  void Happen(Op op, const std::string& path, const std::string& entry);

  System& inner_;
  std::vector<Fault> faults_;
  std::map<int, std::string> paths_;  // open handle -> path
};

}  // namespace mendex::testing
