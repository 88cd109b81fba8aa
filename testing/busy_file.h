// A file another program has in use, as a running program is: mendex may not write it.
#pragma once

#include <string>

namespace mendex::testing {

class BusyFile {
 public:
  // On POSIX runs the file, which must be a copy of sleep(1), for half a minute, so that
  // opening it for writing fails with ETXTBSY; on Windows holds it open without sharing
  // writes, as the loader holds a running .exe.
  explicit BusyFile(const std::string& path);
  ~BusyFile();
  BusyFile(const BusyFile&) = delete;
  BusyFile& operator=(const BusyFile&) = delete;

  // False where the file could not be made busy (a folder mounted noexec).
  bool busy() const { return busy_; }

  // The words mendex gives for such a file.
  static const char* const kReason;

 private:
  bool busy_ = false;
#ifdef _WIN32
  void* handle_;
#else
  int process_ = -1;
#endif
};

}  // namespace mendex::testing
