// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <vector>

namespace mendex::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // A file descriptor of the directory, for a PosixSystem rooted there.
  int fd() const { return fd_; }

  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The names in the directory, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
  int fd_;
};

// `size` bytes of a fixed pseudo-random pattern, standing in for an EXE file.
std::string SampleBytes(std::size_t size, unsigned seed = 1);

}  // namespace mendex::testing
