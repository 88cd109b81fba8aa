// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <vector>

#include "platform/native_system.h"

namespace mendex::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // What a NativeSystem rooted in the directory is made from.
  NativeFolder folder() const;
#ifndef _WIN32
  // A file descriptor of the directory, for the POSIX calls of a test.
  int fd() const { return fd_; }
#endif

  // Names below the directory are in the bytes the programs use for them: on Windows those of
  // code page 437.
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The names in the directory, sorted.
  std::vector<std::string> Names() const;

  void MakeFolder(const std::string& name) const;
  void Remove(const std::string& name) const;
  void Rename(const std::string& from, const std::string& to) const;
  // Whether a test can make symbolic links here, and why not where it cannot: making one
  // asks Windows for a right a test does not have, and Wine shows the host's links to a
  // program as the files they lead to.
#ifdef _WIN32
  static constexpr bool kCanLink = false;
#else
  static constexpr bool kCanLink = true;
#endif
  static constexpr const char* kWhyNoLinks =
      "no symbolic links: a Windows program needs a right to make one";
  // Makes `name` a symbolic link to `target`; false where none was made.
  bool Link(const std::string& target, const std::string& name) const;
  // Makes `name` a hard link to the file `target`; false where none can be made.
  bool HardLink(const std::string& target, const std::string& name) const;

 private:
  std::string path_;
#ifndef _WIN32
  int fd_;
#endif
};

// `size` bytes of a fixed pseudo-random pattern, standing in for an EXE file.
std::string SampleBytes(std::size_t size, unsigned seed = 1);

// A path of the machine the tests are built on, as the program under test names it: as it is
// on POSIX; on Windows (under Wine, which sees the host's files on drive Z:) Z: before it.
std::string HostPath(const std::string& path);

}  // namespace mendex::testing
