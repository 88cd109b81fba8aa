#include "platform/linux_system.h"

#include <dirent.h>
#include <langinfo.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "platform/errno_table.h"
#include "platform/failure.h"
#include "platform/failure_reasons.h"
#include "platform/held_signals.h"
#include "platform/posix_signals.h"

namespace mendex {
namespace {

// Typed lines are kept only this long; the console keeps far fewer characters, and an endless
// line must not exhaust memory.
constexpr std::size_t kMaxStoredInputLine = 4096;

// The flags of every open: the descriptor is the program's own, no terminal becomes its
// controlling one, and the open itself never waits (on a pipe, say).
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// How many links in a row are followed before the name counts as a loop, as the kernel counts.
constexpr int kMaxLinksFollowed = 40;

[[noreturn]] void FailWithErrno(int error_number) {
  Fail(FailureForErrno(error_number), {}, ReasonForErrno(error_number));
}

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

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// What the file just opened as `fd` is; where that cannot be told, `fd` is closed and the
// failure thrown, so that no caller keeps a descriptor it could not vouch for.
struct stat StatusOfOpened(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error_number = errno;
    ::close(fd);
    FailWithErrno(error_number);
  }
  return info;
}

int AccessFlags(Files::Access access) {
  switch (access) {
    case Files::Access::kRead:
    case Files::Access::kReadOrProbe:
      return O_RDONLY;
    case Files::Access::kReadWrite:
    case Files::Access::kReadWriteProbe:
    case Files::Access::kCreateNew:
      break;
  }
  return O_RDWR;
}

// Why a name that is no regular file is not opened.
std::string NotARegularFile(mode_t mode) {
  const char* kind = S_ISDIR(mode)                    ? "a directory"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                     : S_ISFIFO(mode)                 ? "a pipe"
                     : S_ISSOCK(mode)                 ? "a socket"
                                                      : "something else";
  return std::string("the name is ") + kind + ", not a regular file";
}

bool Probes(Files::Access access) {
  return access == Files::Access::kReadOrProbe || access == Files::Access::kReadWriteProbe;
}

// A name for a probe's file that no other program uses, and none can guess beforehand.
std::string ProbeName() {
  std::random_device random;
  char name[32];
  std::snprintf(name, sizeof name, ".mendex-probe-%08x%08x", random(), random());
  return name;
}

// What a failed open of an unnamed file says of the folder: only that such files are not to be
// had there (an old kernel, or a file system without them).
bool UnnamedFilesUnsupported(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

}  // namespace

LinuxSystem::LinuxSystem(int directory_fd) : directory_fd_(directory_fd) {}

LinuxSystem::~LinuxSystem() {
  if (current_folder_fd_ >= 0) ::close(current_folder_fd_);
  if (owns_directory_fd_) ::close(directory_fd_);
}

void LinuxSystem::EnterFolder(const std::string& path) {
  RequireFollowableLinks(path);
  const int folder = ::openat(directory_fd_, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) FailForPath(errno, path, Scope::kAnyPath);
  if (owns_directory_fd_) ::close(directory_fd_);
  if (current_folder_fd_ >= 0) ::close(current_folder_fd_);
  directory_fd_ = folder;
  owns_directory_fd_ = true;
  current_folder_fd_ = -1;
  folder_locked_ = false;     // a lock on the folder left goes with its descriptor
  folder_is_shared_.reset();  // a question about the folder left
}

void LinuxSystem::WriteOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

Streams::InputLine LinuxSystem::ReadInputLine(std::string* line) {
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

// What a stream is does not change during a run: each is asked once.
bool LinuxSystem::InputIsTerminal() {
  if (!input_is_terminal_) input_is_terminal_ = ::isatty(STDIN_FILENO) == 1;
  return *input_is_terminal_;
}

bool LinuxSystem::OutputIsTerminal() {
  if (!output_is_terminal_) output_is_terminal_ = ::isatty(STDOUT_FILENO) == 1;
  return *output_is_terminal_;
}

bool LinuxSystem::ErrorIsTerminal() {
  if (!error_is_terminal_) error_is_terminal_ = ::isatty(STDERR_FILENO) == 1;
  return *error_is_terminal_;
}

bool LinuxSystem::TerminalShowsUtf8() {
  if (!terminal_shows_utf8_) {
    // The user's locale is taken only to read its character set; the program's own stays "C".
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string before = current != nullptr ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
      const char* codeset = ::nl_langinfo(CODESET);
      utf8 = codeset != nullptr &&
             (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }
    std::setlocale(LC_CTYPE, before.c_str());
    terminal_shows_utf8_ = utf8;
  }
  return *terminal_shows_utf8_;
}

void LinuxSystem::WriteError(std::string_view message) noexcept {
  while (!message.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    message.remove_prefix(static_cast<std::size_t>(written));
  }
}

void LinuxSystem::FailForPath(int error_number, const std::string& path, Scope scope) {
  if (!refused_link_.empty()) {
    Fail(kAccessDenied, path, std::exchange(refused_link_, std::string()));
  }
  if (error_number == EXDEV && scope == Scope::kInsideFolder) {
    Fail(kAccessDenied, path,
         openat2_works_ ? reasons::kLinkLeadsOut
                        : "a symbolic link that this system cannot follow safely (it does not "
                          "name another file of the current folder)");
  }
  bool directory_exists = true;
  if (error_number == ENOENT) {
    struct stat info;
    directory_exists =
        ::fstatat(directory_fd_, DirectoryOf(path).c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
  }
  Fail(FailureForErrno(error_number, directory_exists), path,
       directory_exists ? ReasonForErrno(error_number) : reasons::kFolderMissing);
}

int LinuxSystem::OpenWithin(const std::string& path, int flags, mode_t mode, Scope scope) {
  int fd = -1;
  // A new file under a name of the folder itself follows no link (O_EXCL), and stays in it.
  const bool creates_here =
      (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && path.find('/') == std::string::npos;
  if (scope == Scope::kAnyPath || creates_here) {
    do {
      fd = ::openat(directory_fd_, path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }
  if (FolderIsShared()) return OpenInsideStepByStep(path, flags, mode);
  if (openat2_works_) {
    struct open_how how {};
    how.flags = static_cast<decltype(how.flags)>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    do {
      fd = static_cast<int>(::syscall(SYS_openat2, directory_fd_, path.c_str(), &how, sizeof how));
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    // A kernel without the call (or a filter that hides it): resolve step by step from now on.
    if (fd >= 0 || errno != ENOSYS) return fd;
    openat2_works_ = false;
  }
  return OpenInsideStepByStep(path, flags, mode);
}

int LinuxSystem::OpenInsideStepByStep(const std::string& path, int flags, mode_t mode) {
  if (path.find('/') != std::string::npos) {
    errno = EXDEV;  // only names of entries of the folder itself are proven to stay in it
    return -1;
  }
  std::string name = path;
  for (int links = 0; links <= kMaxLinksFollowed; ++links) {
    int fd;
    do {
      fd = ::openat(directory_fd_, name.c_str(), flags | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    bool is_link = fd < 0 && errno == ELOOP;
    if (fd >= 0 && (flags & O_PATH) != 0) {
      // O_PATH with O_NOFOLLOW opens a link itself rather than failing.
      struct stat info;
      is_link = ::fstat(fd, &info) == 0 && S_ISLNK(info.st_mode);
      if (is_link) ::close(fd);
    }
    if (!is_link) return fd;
    if ((flags & O_CREAT) != 0) {
      errno = EEXIST;  // nothing is created through a link
      return -1;
    }
    if (!MayFollowLink(name)) {
      errno = EACCES;
      return -1;
    }
    char target[256];
    const ssize_t length = ::readlinkat(directory_fd_, name.c_str(), target, sizeof target);
    if (length < 0) return -1;
    name.assign(target, static_cast<std::size_t>(length));
    if (static_cast<std::size_t>(length) == sizeof target || name.empty() ||
        name.find('/') != std::string::npos || name == "." || name == "..") {
      errno = EXDEV;
      return -1;
    }
  }
  errno = ELOOP;
  return -1;
}

bool LinuxSystem::FolderIsShared() {
  if (!folder_is_shared_) {
    struct stat folder {};
    folder_is_shared_ = ::fstatat(directory_fd_, ".", &folder, 0) == 0 &&
                        (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    folder_owner_ = folder.st_uid;
  }
  return *folder_is_shared_;
}

bool LinuxSystem::MayFollowLink(const std::string& name) {
  if (!FolderIsShared()) return true;
  struct stat link {};
  if (::fstatat(directory_fd_, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (link.st_uid == UserId() || link.st_uid == folder_owner_) return true;
  refused_link_ = reasons::kOtherUsersLink;
  return false;
}

void LinuxSystem::RequireFollowableLastLink(const std::string& path) {
  struct stat link {};
  if (::fstatat(directory_fd_, path.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(link.st_mode) || link.st_uid == UserId()) {
    return;
  }
  if (!TrustedWhereItIs(path, link.st_uid)) Fail(kAccessDenied, path, reasons::kOtherUsersLink);
}

void LinuxSystem::RequireFollowableLinks(const std::string& path) {
  // Each folder on the way, and the name itself: a link in a folder that others may write is
  // followed only where its owner is the user or the folder's.
  for (std::size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    RequireFollowableLastLink(path.substr(0, end));
  }
  RequireFollowableLastLink(path);
}

uid_t LinuxSystem::UserId() {
  if (!user_id_) user_id_ = ::geteuid();
  return *user_id_;
}

int LinuxSystem::FolderDescriptor() {
  if (directory_fd_ != AT_FDCWD) return directory_fd_;
  if (current_folder_fd_ < 0) {
    current_folder_fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current_folder_fd_ < 0) FailWithErrno(errno);
  }
  return current_folder_fd_;
}

void LinuxSystem::ProbeCreatable(const std::string& path, Scope scope) {
  const std::string folder = DirectoryOf(path);
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > NAME_MAX) FailForPath(ENAMETOOLONG, path, scope);
  // A file without a name shows whether the folder takes a new file, and leaves nothing behind
  // whatever happens to the process.
  const int unnamed = OpenUnnamedWithin(folder, scope);
  if (unnamed >= 0) {
    ::close(unnamed);
    return;
  }
  if (!UnnamedFilesUnsupported(errno)) FailForPath(errno, path, scope);
  // Where there are none, a file is made under a name of its own, which no other program uses
  // (nor any target: a kill meanwhile leaves no file under the name asked about), and taken away
  // at once, with the signals held; it is deleted only while it is still the one made.
  const HeldSignals held(*this);
  for (int attempt = 0;; ++attempt) {
    const std::string probe = (folder == "." ? "" : folder + "/") + ProbeName();
    const int fd = OpenWithin(probe, O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600, scope);
    if (fd < 0 && errno == EEXIST && attempt < 8) continue;
    if (fd < 0) FailForPath(errno, path, scope);
    const FileIdentity made = IdentityOf(StatusOfOpened(fd));
    ::close(fd);
    DeleteFile(probe, made);
    return;
  }
}

int LinuxSystem::OpenUnnamedWithin(const std::string& folder, Scope scope) {
  if (!unnamed_files_) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return OpenWithin(folder, O_TMPFILE | O_RDWR | kOpenFlags, 0600, scope);
}

Files::OpenedFile LinuxSystem::CreateRegularFile(const std::string& path, Access access,
                                                 Scope scope) {
  // O_EXCL: never through a link, and never over a file that appeared in the meantime. A file
  // the program makes for itself is its owner's alone from its first moment: no descriptor that
  // another user opens on it meanwhile stays valid for its bytes; the umask can only take
  // rights away, and where it took the owner's own, they are given back.
  const int fd = OpenWithin(path, AccessFlags(access) | O_CREAT | O_EXCL | kOpenFlags, 0600, scope);
  if (fd < 0) FailForPath(errno, path, scope);
  const struct stat made = StatusOfOpened(fd);
  if ((made.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
    const int error_number = errno;
    ::close(fd);
    FailWithErrno(error_number);
  }
  return {fd, IdentityOf(made), true};
}

Files::OpenedFile LinuxSystem::OpenFile(const std::string& path, Access access, Scope scope) {
  // A name with a NUL byte would silently name a shorter path.
  if (path.find('\0') != std::string::npos) {
    Fail(kAccessDenied, path, reasons::kNameHoldsNul);
  }
  // A path the user gave may lead through folders that others may write: every link on it is
  // looked at first.
  if (scope == Scope::kAnyPath && path.find('/') != std::string::npos) {
    RequireFollowableLinks(path);
  }
  if (access == Access::kCreateNew) return CreateRegularFile(path, access, scope);
  // Only a regular file is opened, since opening some devices has effects of its own, a device
  // or a pipe has no length and would be taken for a missing file, and a directory is no file
  // to patch. Nearly always the name itself is a regular file, which one look tells.
  if (const std::optional<OpenedFile> opened = OpenRegularEntry(path, access, scope)) {
    return *opened;
  }
  if (scope == Scope::kAnyPath) RequireFollowableLastLink(path);
  // Otherwise what the name leads to is looked at without opening it for reading or writing.
  const int located = OpenWithin(path, O_PATH | O_CLOEXEC, 0, scope);
  if (located < 0) {
    const int error_number = errno;
    if (error_number != ENOENT || !Probes(access)) FailForPath(error_number, path, scope);
    // Nothing is there to open; but a link that leads nowhere is not created through.
    struct stat link;
    if (::fstatat(directory_fd_, path.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
      return {kNoFile, {}, false};
    }
    ProbeCreatable(path, scope);
    return {kNoFile, {}, false};
  }
  struct stat expected;
  const int located_status = ::fstat(located, &expected);
  const int located_errno = errno;
  ::close(located);
  if (located_status != 0) FailWithErrno(located_errno);
  if (!S_ISREG(expected.st_mode)) Fail(kAccessDenied, path, NotARegularFile(expected.st_mode));

  const int fd = OpenWithin(path, AccessFlags(access) | kOpenFlags, 0, scope);
  if (fd < 0) FailForPath(errno, path, scope);
  return Opened(fd, path, access, IdentityOf(expected));
}

std::optional<Files::OpenedFile> LinuxSystem::OpenRegularEntry(const std::string& path,
                                                               Access access, Scope scope) {
  // Inside the folder a name with "/" has links on its way, which must be proved to stay in it.
  if (scope == Scope::kInsideFolder && path.find('/') != std::string::npos) return std::nullopt;
  struct stat entry;
  if (::fstatat(directory_fd_, path.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;  // missing: the probes know what to do
    FailForPath(errno, path, scope);
  }
  if (!S_ISREG(entry.st_mode)) return std::nullopt;  // a link to follow, or no file to open
  // The entry is opened as it was seen, never through a link: one put in its place meanwhile is
  // looked at as any other.
  // The run's reads leave the file's access time as it was, so that the copy of -b keeps the
  // time the file had before the run; only the owner (or root) may ask that, and it is asked
  // again without where the system refuses it.
  const int flags = AccessFlags(access) | kOpenFlags | O_NOFOLLOW;
  const bool keeps_time = entry.st_uid == UserId() || UserId() == 0;
  int fd;
  do {
    fd = ::openat(directory_fd_, path.c_str(), flags | (keeps_time ? O_NOATIME : 0));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && keeps_time && errno == EPERM) {
    do {
      fd = ::openat(directory_fd_, path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0 && errno == ELOOP) return std::nullopt;
  if (fd < 0) FailForPath(errno, path, scope);
  return Opened(fd, path, access, IdentityOf(entry));
}

Files::OpenedFile LinuxSystem::Opened(int fd, const std::string& path, Access access,
                                      const FileIdentity& expected) {
  const struct stat opened = StatusOfOpened(fd);
  // The name may have been given to another file since it was looked at.
  if (!S_ISREG(opened.st_mode) || IdentityOf(opened) != expected) {
    ::close(fd);
    Fail(kAccessDenied, path, reasons::kNameTakenMeanwhile);
  }
  NoteOpened(fd, opened.st_size, (AccessFlags(access) & O_ACCMODE) == O_RDWR);
  return {fd, IdentityOf(opened), false, opened.st_size};
}

std::int64_t LinuxSystem::FileSize(int handle) {
  // The end of a regular file is its length; asking for it costs half of what fstat does, and
  // it is asked before every block's first write.
  const off_t end = ::lseek(handle, 0, SEEK_END);
  if (end < 0) FailWithErrno(errno);
  return end;
}

std::size_t LinuxSystem::ReadAt(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  // Every file this System opens is a regular one, whose read comes back short only where the
  // file ends (no signal but a fatal one cuts it short): one read is enough, for up to what one
  // read may ask (the kernel gives a little under 2 GiB at most), pieces of 1 GiB beyond that.
  constexpr std::size_t kLargestRead = std::size_t{1} << 30;
  std::size_t total = 0;
  for (;;) {
    const std::size_t asked = std::min(count - total, kLargestRead);
    const ssize_t n = ::pread(handle, buffer + total, asked,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(total)));
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(errno);
    }
    total += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < asked || total == count) return total;
  }
}

bool LinuxSystem::ViewSlot::TakesFromView(std::int64_t offset, bool at_once) {
  if (offset < 0 || offset >= length) return false;  // beyond the file as it was opened
  if (reads.empty()) reads.assign(static_cast<std::size_t>(length / kViewStretch) + 1, 0);
  if (at_once) return true;
  std::uint8_t& tally = reads[static_cast<std::size_t>(offset / kViewStretch)];
  if (tally == kViewed) return true;
  ++reads_in_all;
  const bool dense = reads_in_all >= kDenseReads * static_cast<std::int64_t>(reads.size());
  if (tally >= (dense ? kReadsBeforeView : kReadsBeforeViewAlone)) return true;
  ++tally;
  return false;
}

bool LinuxSystem::ViewSlot::Viewed(std::int64_t offset) const {
  if (!view || offset < 0 || offset >= length || reads.empty()) return false;
  return reads[static_cast<std::size_t>(offset / kViewStretch)] == kViewed;
}

void LinuxSystem::NoteOpened(int handle, std::int64_t length, bool writable) {
  const auto slot = static_cast<std::size_t>(handle);
  if (slot >= views_.size()) views_.resize(slot + 1);
  views_[slot] = ViewSlot{};
  views_[slot].length = length;
  views_[slot].writable = writable;
}

LinuxSystem::ViewSlot* LinuxSystem::SlotOf(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= views_.size()) return nullptr;
  ViewSlot& slot = views_[static_cast<std::size_t>(handle)];
  return slot.length >= 0 ? &slot : nullptr;
}

bool LinuxSystem::ReadFromView(int handle, std::int64_t offset, char* buffer, std::size_t count) {
  ViewSlot* const viewed = SlotOf(handle);
  if (viewed == nullptr || !viewed->TakesFromView(offset, view_at_once_)) return false;
  if (!viewed->view) MakeView(*viewed, handle);
  if (!viewed->view->CopyOut(offset, buffer, count)) return false;
  viewed->reads[static_cast<std::size_t>(offset / kViewStretch)] = ViewSlot::kViewed;
  return true;
}

void LinuxSystem::MakeView(ViewSlot& viewed, int handle) {
  struct stat status {};
  const bool regular = ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
  viewed.view.emplace(regular ? PosixFileView(handle, status.st_size, viewed.writable)
                              : PosixFileView());
}

bool LinuxSystem::ViewShowsReach(int handle, std::int64_t end) {
  ViewSlot* const viewed = SlotOf(handle);
  return viewed != nullptr && viewed->Viewed(end - 1) && viewed->view->ShowsReach(end);
}

void LinuxSystem::RequireReachAfterFault(int handle, std::int64_t end) {
  if (FileSize(handle) < end) {
    Fail(kReadPastEnd, {}, "the file has become shorter since its end was last seen");
  }
}

void LinuxSystem::WriteAt(int handle, std::int64_t offset, std::string_view bytes) {
  ViewSlot* const viewed = SlotOf(handle);
  if (viewed != nullptr && viewed->Viewed(offset)) {
    using Result = PosixFileView::CopyInResult;
    const Result result = viewed->view->CopyIn(offset, bytes);
    if (result == Result::kWritten) return;
    // A page the view could not give: the file has become shorter, and then nothing may make
    // it longer again; or the system has no room or no good page for it, which the write below
    // finds and reports for what it is.
    if (result == Result::kFaulted) {
      RequireReachAfterFault(handle, offset + static_cast<std::int64_t>(bytes.size()));
    }
  }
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

void LinuxSystem::CloseFile(int handle, bool flush_to_storage) {
  if (handle >= 0 && static_cast<std::size_t>(handle) < views_.size()) {
    views_[static_cast<std::size_t>(handle)] = ViewSlot{};
  }
  int error_number = 0;
  if (flush_to_storage && ::fsync(handle) != 0) error_number = errno;
  // Linux releases the descriptor even when close reports an error; never retry it.
  if (::close(handle) != 0 && error_number == 0 && errno != EINTR) error_number = errno;
  if (error_number != 0) FailWithErrno(error_number);
}

void LinuxSystem::DeleteFile(const std::string& path, const FileIdentity& identity) {
  if (path.find('\0') != std::string::npos) return;
  struct stat info;
  if (::fstatat(directory_fd_, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;  // gone already: nothing of the program's is left
    FailForPath(errno, path, Scope::kAnyPath);
  }
  // A link, or a file that took the name meanwhile, is not the program's to delete.
  if (!S_ISREG(info.st_mode) || IdentityOf(info) != identity) return;
  if (::unlinkat(directory_fd_, path.c_str(), 0) != 0) {
    FailForPath(errno, path, Scope::kAnyPath);
  }
}

void LinuxSystem::CopyAttributes(int from, int to) {
  struct stat info;
  if (::fstat(from, &info) != 0) FailWithErrno(errno);
  // The owner and group first: giving them takes the setuid and setgid bits away, and the mode
  // then puts them back only on a file that has the original's owner and group. Where they
  // cannot be given (a user who is not root, and not in the group), the copy belongs to whoever
  // runs the program, and runs as nobody else.
  mode_t mode = info.st_mode & 07777;
  if (::fchown(to, info.st_uid, info.st_gid) != 0) {
    if (::fchown(to, info.st_uid, static_cast<gid_t>(-1)) != 0) {
      mode &= ~static_cast<mode_t>(S_ISUID);
    }
    if (::fchown(to, static_cast<uid_t>(-1), info.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(S_ISGID);
    }
  }
  if (::fchmod(to, mode) != 0) FailWithErrno(errno);
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(to, times) != 0) FailWithErrno(errno);
}

void LinuxSystem::SyncFile(int handle) {
  if (::fsync(handle) != 0) FailWithErrno(errno);
}

void LinuxSystem::SyncFolder() {
  // A file system that cannot sync a directory (EINVAL) keeps its names by other means.
  if (::fsync(FolderDescriptor()) != 0 && errno != EINVAL) FailWithErrno(errno);
}

Files::OpenedFile LinuxSystem::CreateUnnamedFile() {
  // Made with no rights but the owner's: the copy it becomes gets its own once it is whole.
  const int fd = OpenUnnamedWithin(".", Scope::kInsideFolder);
  if (fd < 0) {
    if (UnnamedFilesUnsupported(errno)) return {};
    // The file the caller meant to make is the one to name; what failed was the folder.
    if (errno == EACCES || errno == EPERM) {
      Fail(FailureForErrno(errno), {}, "no file may be made in the folder (Permission denied)");
    }
    FailForPath(errno, ".", Scope::kInsideFolder);
  }
  return {fd, IdentityOf(StatusOfOpened(fd)), true};
}

void LinuxSystem::NameFile(int handle, const std::string& path) {
  if (path.find('\0') != std::string::npos) Fail(kAccessDenied, path, reasons::kNameHoldsNul);
  // The file's entry in /proc links it under its new name; where /proc is missing, only a
  // process that may open any file by its handle can do it (root).
  const std::string entry = "/proc/self/fd/" + std::to_string(handle);
  if (::linkat(AT_FDCWD, entry.c_str(), directory_fd_, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return;
  }
  if (errno == ENOENT && ::linkat(handle, "", directory_fd_, path.c_str(), AT_EMPTY_PATH) == 0) {
    return;
  }
  FailForPath(errno, path, Scope::kInsideFolder);
}

Files::NameStatus LinuxSystem::StatusOf(const std::string& path) {
  NameStatus status;
  if (path.find('\0') != std::string::npos) return status;
  struct stat info;
  if (::fstatat(directory_fd_, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // A name longer than a name may be names nothing.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return status;
    FailForPath(errno, path, Scope::kAnyPath);
  }
  using Kind = NameStatus::Kind;
  status.kind = S_ISREG(info.st_mode)   ? Kind::kRegular
                : S_ISLNK(info.st_mode) ? Kind::kLink
                                        : Kind::kOther;
  status.identity = IdentityOf(info);
  status.size = info.st_size;
  status.is_users = info.st_uid == UserId();
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  status.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
  status.owner = info.st_uid;
  status.trusted = status.is_users || TrustedWhereItIs(path, info.st_uid);
  return status;
}

bool LinuxSystem::TrustedWhereItIs(const std::string& path, uid_t owner) {
  // In a folder that every user may write, with the sticky bit, another user may have put the
  // name there: only its owner's or the folder owner's names are theirs to trust, as the
  // kernel's protected links and files have it.
  struct stat folder {};
  if (::fstatat(directory_fd_, DirectoryOf(path).c_str(), &folder, 0) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || owner == folder.st_uid;
}

void LinuxSystem::ReplaceFile(const std::string& from, const std::string& to) {
  if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos) {
    Fail(kAccessDenied, to, reasons::kNameHoldsNul);
  }
  if (::renameat(directory_fd_, from.c_str(), directory_fd_, to.c_str()) != 0) {
    FailForPath(errno, to, Scope::kAnyPath);
  }
}

void LinuxSystem::GiveUsualRights(int handle) {
  // The umask can be read only by setting it: set back at once, in a process of one thread.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(handle, 0666 & ~mask) != 0) FailWithErrno(errno);
}

void LinuxSystem::RenameFile(const std::string& from, const std::string& to) {
  if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos) {
    Fail(kAccessDenied, to, reasons::kNameHoldsNul);
  }
  if (::syscall(SYS_renameat2, directory_fd_, from.c_str(), directory_fd_, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return;
  }
  if (errno != EINVAL && errno != ENOSYS) FailForPath(errno, to, Scope::kInsideFolder);
  // A file system that cannot refuse to replace in a rename: a second name first, which the
  // system refuses when it is taken, then the first goes.
  if (::linkat(directory_fd_, from.c_str(), directory_fd_, to.c_str(), 0) != 0) {
    FailForPath(errno, to, Scope::kInsideFolder);
  }
  if (::unlinkat(directory_fd_, from.c_str(), 0) != 0) FailForPath(errno, from, Scope::kAnyPath);
}

std::vector<std::string> LinuxSystem::ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  if (path.find('\0') != std::string::npos) return names;
  const int fd = ::openat(directory_fd_, path.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
  if (fd < 0) {
    // The names are then used as written: the open of the file tells what is wrong with them.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return names;
    FailWithErrno(errno);
  }
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    const int error_number = errno;
    ::close(fd);
    FailWithErrno(error_number);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
  }
  const int error_number = errno;
  ::closedir(directory);
  // Half a listing would report a present file of other letter case as missing.
  if (error_number != 0) FailWithErrno(error_number);
  return names;
}

void LinuxSystem::LockFolder() {
  if (folder_locked_) return;
  // A lock on the folder itself, which no run deletes, and which the kernel lets go of when the
  // process ends, however it ends: no lock is ever left behind by a run that was killed.
  int result;
  do {
    result = ::flock(FolderDescriptor(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EWOULDBLOCK) Fail(kAccessDenied, {}, reasons::kAnotherRunAtWork);
  // A file system without such locks (some network ones) leaves the run to go on without.
  folder_locked_ = true;
}

void LinuxSystem::HoldSignals() { HoldInterruptingSignals(); }

void LinuxSystem::ReleaseSignals() noexcept { ReleaseInterruptingSignals(); }

ProgramArguments CommandLineArguments(int argc, char** argv) {
  return {std::vector<std::string>(argv + 1, argv + argc), std::nullopt};
}

}  // namespace mendex
