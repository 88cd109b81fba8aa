#include "platform/posix_file_view.h"

#include <sys/mman.h>
#include <unistd.h>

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
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

PosixFileView& PosixFileView::operator=(PosixFileView&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

void PosixFileView::Unmap() noexcept {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), length_);
  data_ = nullptr;
  length_ = 0;
}

bool PosixFileView::CopyOut(std::int64_t offset, char* buffer, std::size_t count) const {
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
  return true;
}

}  // namespace mendex
