// Preloaded into the real mendex (LD_PRELOAD) by tests: the N-th pwrite of the process to a
// target file (a name that ends in ".EXE") writes only the first half of its bytes, then the
// process gets a signal, and the write returns what it wrote. That is how a long write is cut
// short when a signal arrives in the middle of it.
//
// MENDEX_SHIM_WRITE=N picks the write (counted from 1), MENDEX_SHIM_SIGNAL=S the signal.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

// Whether `fd` is open on a file whose name ends in ".EXE".
bool IsTarget(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path);
  return length >= 4 && std::strncmp(path + length - 4, ".EXE", 4) == 0;
}

ssize_t InterruptedWrite(int fd, const void* bytes, size_t count, off_t offset) {
  static long writes = 0;
  if (!IsTarget(fd) || ++writes != Setting("MENDEX_SHIM_WRITE") || count < 2) {
    return ::syscall(SYS_pwrite64, fd, bytes, count, offset);
  }
  const ssize_t written = ::syscall(SYS_pwrite64, fd, bytes, count / 2, offset);
  ::raise(static_cast<int>(Setting("MENDEX_SHIM_SIGNAL")));
  return written;
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  return InterruptedWrite(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  return InterruptedWrite(fd, bytes, count, offset);
}
