#include "platform/posix_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errno_table.h"
#include "platform/failure.h"

namespace mendex {
namespace {

// Typed lines are kept only this long; the console keeps far fewer characters, and an endless
// line must not exhaust memory.
constexpr std::size_t kMaxStoredInputLine = 4096;

[[noreturn]] void FailWithErrno(int error_number) { Fail(FailureForErrno(error_number)); }

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The directory part of `path`: what precedes its last "/", or "." when there is none.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

PosixSystem::PosixSystem(int directory_fd) : directory_fd_(directory_fd) {}

void PosixSystem::WriteOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

bool PosixSystem::ReadInputLine(std::string* line) {
  line->clear();
  bool read_any = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(errno);
    }
    if (n == 0) return read_any;
    read_any = true;
    if (c == '\n') return true;
    if (line->size() < kMaxStoredInputLine) line->push_back(c);
  }
}

bool PosixSystem::InputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool PosixSystem::OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void PosixSystem::WriteFatalError(std::string_view message) noexcept {
  while (!message.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    message.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PosixSystem::FailForPath(int error_number, const std::string& path) {
  bool directory_exists = true;
  if (error_number == ENOENT) {
    struct stat info;
    directory_exists =
        ::fstatat(directory_fd_, DirectoryOf(path).c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
  }
  Fail(FailureForErrno(error_number, directory_exists));
}

int PosixSystem::OpenFile(const std::string& path, Access access) {
  // A name with a NUL byte would silently name a shorter path.
  if (path.find('\0') != std::string::npos) Fail(kAccessDenied);
  const int flags =
      O_CLOEXEC | O_NOCTTY | (access == Access::kReadWriteCreate ? O_RDWR | O_CREAT : O_RDONLY);
  int fd;
  do {
    fd = ::openat(directory_fd_, path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) FailForPath(errno, path);
  // Only regular files are patch or target files. A device or a pipe has no length and would
  // be taken for a missing file and deleted; a directory is no file to patch.
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    Fail(kAccessDenied);
  }
  return fd;
}

std::int64_t PosixSystem::FileSize(int handle) {
  struct stat info;
  if (::fstat(handle, &info) != 0) FailWithErrno(errno);
  return info.st_size;
}

std::size_t PosixSystem::ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    const ssize_t n = ::pread(handle, buffer + total, count - total, offset + total);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(errno);
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

void PosixSystem::WriteAt(int handle, std::int64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(handle, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(errno);
    }
    if (n == 0) Fail(kDiskFull);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
}

void PosixSystem::CloseFile(int handle, bool flush_to_storage) {
  int error_number = 0;
  if (flush_to_storage && ::fsync(handle) != 0) error_number = errno;
  // Linux releases the descriptor even when close reports an error; never retry it.
  if (::close(handle) != 0 && error_number == 0 && errno != EINTR) error_number = errno;
  if (error_number != 0) FailWithErrno(error_number);
}

void PosixSystem::DeleteFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) Fail(kAccessDenied);
  if (::unlinkat(directory_fd_, path.c_str(), 0) != 0) FailForPath(errno, path);
}

std::vector<std::string> PosixSystem::ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (path.find('\0') != std::string::npos) return names;
  const int fd = ::openat(directory_fd_, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  return names;
}

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace mendex
