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

#include "platform/system_wrapper.h"

namespace mendex::testing {

class FaultSystem final : public SystemWrapper, private FileViews {
 public:
  enum class Op {
    kOpen,
    kRead,
    kWrite,
    kFlush,
    kClose,
    kDelete,
    kRename,
    kSize,
    kList,
    kStatus,  // a look at what a name is; never logged
    kOutput,
    kInput,
    kSync,  // a file's bytes, or the folder's names, made to reach the disk
  };

  explicit FaultSystem(Host inner) : SystemWrapper(inner) {}
  ~FaultSystem() override;

  // Makes the `nth` operation `op` on `path` (counted from 1; 0 for every one) fail as the
  // operating system would with `error_number`. An empty path stands for any path; the console
  // and the keyboard have none. A failing flush or close still closes the file.
  void FailAt(Op op, const std::string& path, int error_number, int nth = 1);
  // Makes the `nth` write on `path` (0: every one) write its first `bytes_written` bytes, and
  // then fail with `error_number`, as a write cut short by a full disk does.
  void FailWriteAfter(const std::string& path, std::size_t bytes_written, int error_number,
                      int nth = 1);

  // One line per file operation, in order: "open A.EXE", "read A.EXE 4096 3",
  // "write A.EXE 4096 3", "flush A.EXE" (a close that flushes comes after it), "close A.EXE",
  // "delete A.EXE", "rename A.EXE B.EXE", "sync A.EXE" (an open file's bytes to the disk),
  // "sync folder"; and "hold" and "release" for the signals held and let go; one that failed has
  // "failed " before it.
  std::vector<std::string> log;
  // How many lines of the log start with `prefix`.
  int Count(std::string_view prefix) const;

  // Whether reads may be copied from the inner System's views of files: off, every read of a
  // file is a ReadAt, in the log and open to faults. On, a read copied from a view is logged as
  // "view A.EXE 4096 3", and a fault on reads fails it too; so is a look at a view that shows
  // the file to reach beyond a byte, logged as "reach A.EXE 4099" (the end it reaches).
  bool views = false;

  // Called with every write before it is passed on.
  std::function<void(const std::string& path, std::int64_t offset, std::string_view bytes)>
      before_write;
  // Called before every operation is passed on (a file's length, which the log leaves out,
  // included): what another program does meanwhile.
  std::function<void(Op op, const std::string& path)> before_operation;

  void WriteOutput(std::string_view bytes) override;
  // The clear of the screen is output too, open to the same faults.
  void ClearScreen() override;
  InputLine ReadInputLine(std::string* line) override;

  OpenedFile OpenFile(const std::string& path, Access access, Scope scope) override;
  std::int64_t FileSize(int handle) override;
  std::size_t ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  void WriteAt(int handle, std::int64_t offset, std::string_view bytes) override;
  // The inner files' views, seen through this one when `views` is on.
  FileViews* Views() override {
    return views && files_target().Views() != nullptr ? this : nullptr;
  }
  void CloseFile(int handle, bool flush_to_storage) override;
  void DeleteFile(const std::string& path, const FileIdentity& identity) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  void SyncFile(int handle) override;
  void SyncFolder() override;
  void HoldSignals() override;
  void ReleaseSignals() noexcept override;
  std::vector<std::string> ListDirectory(const std::string& path) override {
    Happen(Op::kList, path, "");
    return files_target().ListDirectory(path);
  }
  NameStatus StatusOf(const std::string& path) override {
    Happen(Op::kStatus, path, "");
    return files_target().StatusOf(path);
  }

 private:
  bool ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) override;
  bool ViewShowsReach(int handle, std::int64_t end) override;

  struct Fault {
    Op op;
    std::string path;
    int error_number;
    int nth;
    std::size_t bytes_written = 0;  // of a write, before it fails
    int seen = 0;
  };

  // Logs `entry` and fails it when a fault says so; a failing write first writes what its
  // fault lets through, with `write_part`.
  void Happen(Op op, const std::string& path, const std::string& entry,
              const std::function<void(std::size_t)>& write_part = {});

  std::vector<Fault> faults_;
  std::map<int, std::string> paths_;  // open handle -> path
};

}  // namespace mendex::testing
