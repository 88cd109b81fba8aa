#include "platform/posix_file_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "testing/temp_dir.h"

namespace mendex {
namespace {

constexpr std::size_t kPage = 4096;

// AddressSanitizer takes SIGBUS for a report of its own, which ends the process with status 1.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerTakesBusErrors = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerTakesBusErrors = true;
#else
constexpr bool kSanitizerTakesBusErrors = false;
#endif
#else
constexpr bool kSanitizerTakesBusErrors = false;
#endif

class PosixFileViewTest : public ::testing::Test {
 protected:
  PosixFileViewTest() {
    // Three pages and a bit, each byte telling where it stands.
    for (std::size_t i = 0; i < kLength; ++i) bytes_ += static_cast<char>('A' + i % 23);
    dir_.Write("A.EXE", bytes_);
    fd_ = ::openat(dir_.fd(), "A.EXE", O_RDWR | O_CLOEXEC);
  }
  ~PosixFileViewTest() override { ::close(fd_); }

  // What the view copies out at `offset`, or "declined".
  std::string Copied(PosixFileView& view, std::int64_t offset, std::size_t count) {
    std::string buffer(count, '\0');
    return view.CopyOut(offset, buffer.data(), count) ? buffer : "declined";
  }

  static constexpr std::size_t kLength = 3 * kPage + 100;
  testing::TempDir dir_;
  std::string bytes_;
  int fd_ = -1;
};

TEST_F(PosixFileViewTest, CopiesTheFilesBytesAndShowsEveryWriteAtOnce) {
  ASSERT_GE(fd_, 0);
  PosixFileView view(fd_, kLength);
  ASSERT_FALSE(view.empty());
  EXPECT_EQ(Copied(view, 0, 8), bytes_.substr(0, 8));
  EXPECT_EQ(Copied(view, kPage - 4, 8), bytes_.substr(kPage - 4, 8));  // across two pages
  EXPECT_EQ(Copied(view, 2 * kPage - 1, 1), bytes_.substr(2 * kPage - 1, 1));
  // A write through another descriptor is there for the next copy.
  const int other = ::openat(dir_.fd(), "A.EXE", O_WRONLY | O_CLOEXEC);
  ASSERT_EQ(::pwrite(other, "XYZ", 3, 4000), 3);
  ::close(other);
  EXPECT_EQ(Copied(view, 3999, 5), bytes_.substr(3999, 1) + "XYZ" + bytes_.substr(4003, 1));
}

TEST_F(PosixFileViewTest, DeclinesWhatItCannotProveTheFileHolds) {
  PosixFileView view(fd_, kLength);
  // Bytes in the last page have no page after them to prove that the file still reaches them.
  EXPECT_EQ(Copied(view, 3 * kPage, 8), "declined");
  EXPECT_EQ(Copied(view, 2 * kPage, kPage + 1), "declined");
  EXPECT_EQ(Copied(view, kLength - 1, 1), "declined");
  EXPECT_EQ(Copied(view, 3 * kPage - 1, 2), "declined");  // its last byte is in the last page
  EXPECT_EQ(Copied(view, kLength, 1), "declined");
  EXPECT_EQ(Copied(view, -1, 1), "declined");
  EXPECT_EQ(Copied(view, 0, 0), "declined");
  // In a file of whole pages the page after the last lies outside the mapping: no proof.
  dir_.Write("PAGES.EXE", bytes_.substr(0, 2 * kPage));
  const int pages = ::openat(dir_.fd(), "PAGES.EXE", O_RDONLY | O_CLOEXEC);
  PosixFileView whole_pages(pages, 2 * kPage);
  EXPECT_EQ(Copied(whole_pages, kPage - 8, 8), bytes_.substr(kPage - 8, 8));
  EXPECT_EQ(Copied(whole_pages, kPage, 8), "declined");
  EXPECT_EQ(Copied(whole_pages, kPage - 4, 8), "declined");
  ::close(pages);
  // An empty file has no view, nor does a descriptor that cannot be mapped.
  dir_.Write("EMPTY.EXE", "");
  const int empty = ::openat(dir_.fd(), "EMPTY.EXE", O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(PosixFileView(empty, 0).empty());
  ::close(empty);
  EXPECT_TRUE(PosixFileView(-1, kLength).empty());
  PosixFileView none;
  EXPECT_EQ(Copied(none, 0, 1), "declined");
}

TEST_F(PosixFileViewTest, AFileShortenedSinceItWasMappedIsDeclinedNeverAFault) {
  PosixFileView view(fd_, kLength);
  EXPECT_EQ(Copied(view, 10, 8), bytes_.substr(10, 8));
  // Another program cuts the file inside its first page: the bytes at 10 still read, from the
  // page that holds the new end, but the page after them is gone, and so is the proof.
  ASSERT_EQ(::ftruncate(fd_, 100), 0);
  EXPECT_EQ(Copied(view, 10, 8), "declined");
  EXPECT_EQ(Copied(view, 50, 60), "declined");         // partly beyond the new end
  EXPECT_EQ(Copied(view, kPage + 10, 8), "declined");  // wholly beyond it
  // Grown back, the file is there again.
  ASSERT_EQ(::pwrite(fd_, bytes_.data(), bytes_.size(), 0), static_cast<ssize_t>(bytes_.size()));
  EXPECT_EQ(Copied(view, 10, 8), bytes_.substr(10, 8));
}

TEST_F(PosixFileViewTest, CopiesIntoTheFileWhereItIsWritableAndNeverBeyondItsEnd) {
  PosixFileView view(fd_, kLength, /*writable=*/true);
  ASSERT_TRUE(view.writable());
  using Result = PosixFileView::CopyInResult;
  EXPECT_EQ(view.CopyIn(kPage - 3, "0123456789"), Result::kWritten);  // across two pages
  std::string expected = bytes_;
  expected.replace(kPage - 3, 10, "0123456789");
  EXPECT_EQ(dir_.Read("A.EXE"), expected);  // as any other reader of the file sees it
  EXPECT_TRUE(view.ShowsReach(2 * kPage));
  // Nothing is written where the view cannot prove the file holds the bytes.
  EXPECT_EQ(view.CopyIn(3 * kPage, "x"), Result::kDeclined);
  EXPECT_EQ(view.CopyIn(kLength - 1, "x"), Result::kDeclined);
  EXPECT_EQ(view.CopyIn(kLength, "x"), Result::kDeclined);
  EXPECT_EQ(view.CopyIn(-1, "x"), Result::kDeclined);
  EXPECT_FALSE(view.ShowsReach(3 * kPage + 1));
  PosixFileView read_only(fd_, kLength);
  EXPECT_FALSE(read_only.writable());
  EXPECT_EQ(read_only.CopyIn(10, "x"), Result::kDeclined);
  EXPECT_EQ(dir_.Read("A.EXE"), expected);
  // Cut inside its first page by another program, the file takes the bytes before its new end
  // and none after it: it is no longer than the cut left it.
  ASSERT_EQ(::ftruncate(fd_, 100), 0);
  EXPECT_FALSE(view.ShowsReach(50));
  EXPECT_EQ(view.CopyIn(98, "ABCD"), Result::kFaulted);
  EXPECT_EQ(view.CopyIn(kPage + 10, "EF"), Result::kFaulted);  // wholly beyond the end
  EXPECT_EQ(dir_.Read("A.EXE"), bytes_.substr(0, 98) + "AB");
}

// The pages of the process's memory, as the system counts them: mapped pages of a file too.
long ResidentPages() {
  long size = 0;
  long resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
  std::fclose(statm);
  return read == 2 ? resident : -1;
}

TEST_F(PosixFileViewTest, PagesPassedByCopiesInTheFilesOrderAreGivenBack) {
  // 24 MiB read in order, 8 bytes from each kilobyte, as a long patch of blocks reads its
  // target: its pages are given back as the copies pass them, and come back when read again.
  // (Where the system caches the file in pieces of 2 MiB, a copy maps such a piece whole.)
  constexpr std::size_t kLong = 24u << 20;
  std::string bytes(kLong, '\0');
  for (std::size_t i = 0; i < kLong; ++i) bytes[i] = static_cast<char>(i * 7 / 4096);
  dir_.Write("LONG.EXE", bytes);
  const int fd = ::openat(dir_.fd(), "LONG.EXE", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  PosixFileView view(fd, kLong);
  const long before = ResidentPages();
  if (before < 0) GTEST_SKIP() << "no /proc/self/statm to count the pages by";
  bool all_right = true;
  for (std::size_t at = 0; at + kPage < kLong; at += 1024) {
    all_right = all_right && Copied(view, static_cast<std::int64_t>(at), 8) == bytes.substr(at, 8);
  }
  const long grown = ResidentPages() - before;
  EXPECT_TRUE(all_right);
  EXPECT_LT(grown, static_cast<long>((6u << 20) / kPage)) << grown << " pages";  // not 24 MiB
  EXPECT_EQ(Copied(view, 5000, 8), bytes.substr(5000, 8));
  ::close(fd);
}

TEST_F(PosixFileViewTest, ABusErrorOutsideACopyStillEndsTheProcess) {
  // The views' handler is in place once a view exists; a fault that is not theirs must meet
  // the action SIGBUS had before: the default one, or a sanitizer's.
  PosixFileView view(fd_, kLength);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(10);  // a handler that returned to the fault for ever would end here instead
    void* mapped = ::mmap(nullptr, kLength, PROT_READ, MAP_SHARED, fd_, 0);
    if (mapped == MAP_FAILED || ::ftruncate(fd_, 0) != 0) ::_exit(3);
    const volatile char byte = static_cast<const char*>(mapped)[2 * kPage];
    static_cast<void>(byte);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (kSanitizerTakesBusErrors && WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 1);
    return;
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGBUS);
}

}  // namespace
}  // namespace mendex
