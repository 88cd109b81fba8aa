/*
 * Gives a test a uniquely named directory and the file operations it needs there, and deletes the
 * tree when the object goes away. Names pass through OnDisk on the way in and InProgramBytes on
 * the way out, so tests use the same bytes as the program on either system. The constructor sets
 * `path_`, on which the other operations build. SampleBytes and HostPath are independent helpers.
 */
#include "testing/temp_dir.h"

#ifdef _WIN32
#include "platform/win32_text.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mendex::testing {

namespace fs = std::filesystem;

namespace {

// `name`, in the bytes the programs use for names, as the file system's path below `root`: on
// Windows the bytes are code page 437, as they are to mendex.
fs::path OnDisk(const std::string& root, const std::string& name) {
#ifdef _WIN32
  return fs::path(root) / Widened(name, kCodePage437);
#else
  // Joining with an absolute `name` would drop `root` altogether, so names have to be relative to
  // stay inside the directory.
  return fs::path(root) / name;
#endif
}

// The other way: a name of the file system in those bytes.
std::string InProgramBytes(const fs::path& name) {
#ifdef _WIN32
  // A name that code page 437 cannot hold, which the program never lists, as the system has it.
  return Narrowed(name.wstring()).value_or(name.string());
#else
  return name.string();
#endif
}

}  // namespace

#ifndef _WIN32
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mendex-test-XXXXXX";
  // mkdtemp replaces the X's in the buffer itself and creates the directory in the same step, so
  // `pattern` holds the real path only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path_);
}

TempDir::~TempDir() {
  ::close(fd_);
  // With an error code, remove_all reports trouble there and not through an exception, which must
  // not leave a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

NativeFolder TempDir::folder() const { return fd_; }

std::string HostPath(const std::string& path) { return path; }
#else
TempDir::TempDir() {
  static std::atomic<unsigned> made{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0;; ++attempt) {
    const fs::path folder =
        fs::temp_directory_path() / ("mendex-test-" + std::to_string(now) + "-" +
                                     std::to_string(made++) + "-" + std::to_string(attempt));
    // False means the name is already taken, so the loop tries the next one; other errors throw.
    // The counter keeps two objects of one process apart even when the clock reads the same.
    if (fs::create_directory(folder)) {
      path_ = folder.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

NativeFolder TempDir::folder() const { return path_; }

std::string HostPath(const std::string& path) {
  // /build/mendex becomes Z:/build/mendex; an empty path or one that does not start with a slash
  // is returned unchanged.
  return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}
#endif

void TempDir::MakeFolder(const std::string& name) const {
  fs::create_directories(OnDisk(path_, name));
}

void TempDir::Remove(const std::string& name) const { fs::remove(OnDisk(path_, name)); }

void TempDir::Rename(const std::string& from, const std::string& to) const {
  fs::rename(OnDisk(path_, from), OnDisk(path_, to));
}

bool TempDir::Link(const std::string& target, const std::string& name) const {
#ifdef _WIN32
  static_cast<void>(target);
  static_cast<void>(name);
  return false;  // kCanLink
#else
  std::error_code failed;
  // The target is stored as given, not placed below the directory as HardLink does, so a relative
  // one is resolved from where the link lies and may lead nowhere.
  fs::create_symlink(target, OnDisk(path_, name), failed);
  return !failed;
#endif
}

bool TempDir::HardLink(const std::string& target, const std::string& name) const {
  std::error_code failed;
  fs::create_hard_link(OnDisk(path_, target), OnDisk(path_, name), failed);
  return !failed;
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(OnDisk(path_, name), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(OnDisk(path_, name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& name) const {
  // Looks at the entry itself without following it, so a symbolic link with a missing target still
  // exists.
  return fs::exists(fs::symlink_status(OnDisk(path_, name)));
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(InProgramBytes(entry.path().filename()));
  }
  // Directory iteration has no fixed order; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string SampleBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The arithmetic is unsigned and wraps on overflow, so a seed gives the same bytes on each run,
  // and a shorter sample is the beginning of a longer one with the same seed.
  unsigned state = seed * 2654435761u + 12345u;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>((state >> 16) & 0xFF);
  }
  return bytes;
}

}  // namespace mendex::testing
