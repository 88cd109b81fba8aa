/*
 * Keeps a file in use for as long as an object lives: on Windows through an open handle that
 * shares only reads, elsewhere by running the file in a child process, which the destructor kills
 * and reaps.
 */
#include "testing/busy_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>

namespace mendex::testing {

#ifdef _WIN32
const char* const BusyFile::kReason =
    "the file is in use: a running program, or open in another program";

BusyFile::BusyFile(const std::string& path) {
  handle_ = ::CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ,
                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  busy_ = handle_ != INVALID_HANDLE_VALUE;
}

BusyFile::~BusyFile() {
  if (busy_) ::CloseHandle(handle_);
}
#else
const char* const BusyFile::kReason = "the file is a running program";

BusyFile::BusyFile(const std::string& path) {
  std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  process_ = ::fork();
  if (process_ < 0) return;
  if (process_ == 0) {
    ::execl(path.c_str(), "A.EXE", "30", nullptr);
    ::_exit(127);
  }
  ::usleep(200 * 1000);  // time for the exec
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child still runs. A child whose exec failed has exited
  // with 127 and gives its pid instead, so busy_ stays false.
  busy_ = ::waitpid(process_, &status, WNOHANG) == 0;
}

BusyFile::~BusyFile() {
  if (process_ <= 0) return;
  ::kill(process_, SIGKILL);
  ::waitpid(process_, nullptr, 0);
}
#endif

}  // namespace mendex::testing
