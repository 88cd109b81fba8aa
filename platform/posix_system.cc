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

// The flags of every open: the descriptor is the program's own, no terminal becomes its
// controlling one, and the open itself never waits (on a pipe, say).
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

PosixSystem::PosixSystem(int directory_fd) : directory_fd_(directory_fd) {
  sigemptyset(&signals_before_hold_);
}

void PosixSystem::WriteOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

System::InputLine PosixSystem::ReadInputLine(std::string* line) {
  line->clear();
  bool read_any = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(errno);
    }
    if (n == 0) return read_any ? InputLine::kUnended : InputLine::kNone;
    read_any = true;
    if (c == '\n') return InputLine::kEnded;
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

int PosixSystem::OpenRegularFile(const std::string& path, int flags, const struct stat& expected) {
  int fd;
  do {
    fd = ::openat(directory_fd_, path.c_str(), flags | kOpenFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) FailForPath(errno, path);
  // The name may have been given to another file since it was checked.
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(opened, expected)) {
    ::close(fd);
    Fail(kAccessDenied);
  }
  return fd;
}

int PosixSystem::CreateRegularFile(const std::string& path) {
  // O_EXCL: never through a link, and never over a file that appeared in the meantime.
  int fd;
  do {
    fd = ::openat(directory_fd_, path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) FailForPath(errno, path);
  return fd;
}

int PosixSystem::OpenFile(const std::string& path, Access access) {
  // A name with a NUL byte would silently name a shorter path.
  if (path.find('\0') != std::string::npos) Fail(kAccessDenied);
  struct stat info;
  if (::fstatat(directory_fd_, path.c_str(), &info, 0) != 0) {
    const int error_number = errno;
    if (error_number != ENOENT || access != Access::kReadWriteCreate) {
      FailForPath(error_number, path);
    }
    // Nothing is there to open; but a link that leads nowhere is not created through.
    struct stat link;
    if (::fstatat(directory_fd_, path.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
      return kDanglingLink;
    }
    return CreateRegularFile(path);
  }
  // Only regular files are patch or target files. A device or a pipe has no length and would
  // be taken for a missing file and deleted; opening some devices has effects of its own; a
  // directory is no file to patch.
  if (!S_ISREG(info.st_mode)) Fail(kAccessDenied);
  return OpenRegularFile(path, access == Access::kRead ? O_RDONLY : O_RDWR, info);
}

std::int64_t PosixSystem::FileSize(int handle) {
  struct stat info;
  if (::fstat(handle, &info) != 0) FailWithErrno(errno);
  return info.st_size;
}

std::size_t PosixSystem::ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    const ssize_t n = ::pread(handle, buffer + total, count - total,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(total)));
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
    const ssize_t n = ::pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset));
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
  struct stat info;
  if (::fstatat(directory_fd_, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    FailForPath(errno, path);
  }
  if (S_ISLNK(info.st_mode)) return;  // the link stays; what it leads to is not the program's
  if (::unlinkat(directory_fd_, path.c_str(), 0) != 0) FailForPath(errno, path);
}

std::vector<std::string> PosixSystem::ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (path.find('\0') != std::string::npos) return names;
  const int fd = ::openat(directory_fd_, path.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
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

void PosixSystem::HoldSignals() {
  sigset_t interrupting;
  sigemptyset(&interrupting);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&interrupting, signal);
  if (::sigprocmask(SIG_BLOCK, &interrupting, &signals_before_hold_) != 0) FailWithErrno(errno);
}

void PosixSystem::ReleaseSignals() noexcept {
  ::sigprocmask(SIG_SETMASK, &signals_before_hold_, nullptr);
}

void OpenMissingStandardStreams() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since those below it are open.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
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
