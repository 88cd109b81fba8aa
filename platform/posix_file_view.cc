#include "platform/posix_file_view.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <utility>

namespace mendex {
namespace {

// Where a SIGBUS raised by a guarded copy returns to; null outside one. The program copies
// from one view at a time, on one thread.
sigjmp_buf* volatile guarded_copy = nullptr;
// The action SIGBUS had before the guard's handler took its place.
struct sigaction earlier_bus_action;

void OnBusError(int, siginfo_t*, void*) {
  if (guarded_copy != nullptr) siglongjmp(*guarded_copy, 1);
  // A fault outside a guarded copy is none of the views': the earlier action is put back, and
  // the faulting access, made again on return, meets it.
  sigaction(SIGBUS, &earlier_bus_action, nullptr);
}

// Installs the handler, once per process. SA_NODEFER keeps SIGBUS deliverable after a jump out
// of the handler, which restores no signal mask (saving and restoring one would cost a system
// call for every copy).
bool InstallBusErrorHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGBUS, &action, &earlier_bus_action) == 0;
}

// Copies in order give back what lies more than kStillInOrder before the furthest one, once
// that is kGiveBackStep or more; a copy from further back than kStillInOrder is out of order.
constexpr std::size_t kStillInOrder = 64 * 1024;
constexpr std::size_t kGiveBackStep = 256 * 1024;

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

PosixFileView::PosixFileView(int fd, std::int64_t length) {
  static const bool guarded = InstallBusErrorHandler();
  if (!guarded || length <= 0) return;
  const auto size = static_cast<std::size_t>(length);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return;
  data_ = static_cast<const char*>(mapped);
  length_ = size;
}

PosixFileView::~PosixFileView() { Unmap(); }

PosixFileView::PosixFileView(PosixFileView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      kept_from_(other.kept_from_),
      furthest_(other.furthest_),
      in_order_(other.in_order_) {}

PosixFileView& PosixFileView::operator=(PosixFileView&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    kept_from_ = other.kept_from_;
    furthest_ = other.furthest_;
    in_order_ = other.in_order_;
  }
  return *this;
}

void PosixFileView::Unmap() noexcept {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), length_);
  data_ = nullptr;
  length_ = 0;
}

bool PosixFileView::CopyOut(std::int64_t offset, char* buffer, std::size_t count) {
  if (data_ == nullptr || offset < 0 || count == 0) return false;
  const auto first = static_cast<std::size_t>(offset);
  if (first >= length_ || count > length_ - first) return false;
  // The page after the bytes; it must lie inside the mapping, where touching it can only fault
  // with SIGBUS (beyond the mapping it would be SIGSEGV).
  const std::size_t page = PageSize();
  const std::size_t proof = ((first + count - 1) / page + 1) * page;
  if (proof >= length_) return false;

  sigjmp_buf fault;
  if (sigsetjmp(fault, 0) != 0) {
    guarded_copy = nullptr;
    return false;  // the file is shorter than the view now
  }
  guarded_copy = &fault;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(buffer, data_ + first, count);
  static_cast<void>(*static_cast<const volatile char*>(data_ + proof));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guarded_copy = nullptr;
  GiveBackPassedPages(first);
  return true;
}

void PosixFileView::GiveBackPassedPages(std::size_t first) {
  if (!in_order_) return;
  if (first + kStillInOrder < furthest_) {
    in_order_ = false;
    return;
  }
  furthest_ = std::max(furthest_, first);
  if (furthest_ < kept_from_ + kStillInOrder + kGiveBackStep) return;
  const std::size_t page = PageSize();
  const std::size_t until = (furthest_ - kStillInOrder) / page * page;
  // For a shared mapping of a file this only unmaps the pages: a later copy maps them again,
  // with the file's bytes as they are then. Advice that is not taken costs nothing else.
  ::madvise(const_cast<char*>(data_) + kept_from_, until - kept_from_, MADV_DONTNEED);
  kept_from_ = until;
}

}  // namespace mendex
