#include "platform/posix_file_view.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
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

// Runs `touch`, which reads or writes the mapping, and tells whether it ran to its end: false
// where it met SIGBUS, a page the file no longer reaches or cannot give. Nothing it calls may
// need unwinding.
template <typename Touch>
bool Guarded(Touch&& touch) {
  sigjmp_buf fault;
  if (sigsetjmp(fault, 0) != 0) {
    guarded_copy = nullptr;
    return false;
  }
  guarded_copy = &fault;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  touch();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guarded_copy = nullptr;
  return true;
}

// Copies `count` bytes forward, eight at a time: the compiler may neither reorder the stores nor
// make one call of them, so that a copy cut short has written a start of the bytes.
void CopyForward(char* to, const char* from, std::size_t count) {
  std::size_t at = 0;
  for (; count - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + at, 8);
    std::memcpy(to + at, &word, 8);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  for (; at < count; ++at) {
    to[at] = from[at];
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}

// Touches the byte at `address`, which must be mapped.
void Touch(const char* address) { static_cast<void>(*static_cast<const volatile char*>(address)); }

}  // namespace

PosixFileView::PosixFileView(int fd, std::int64_t length, bool writable) {
  static const bool guarded = InstallBusErrorHandler();
  if (!guarded || length <= 0) return;
  const auto size = static_cast<std::size_t>(length);
  void* mapped = MAP_FAILED;
  if (writable) mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  writable_ = mapped != MAP_FAILED;
  if (mapped == MAP_FAILED) mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return;
  data_ = static_cast<char*>(mapped);
  length_ = size;
}

PosixFileView::~PosixFileView() { Unmap(); }

PosixFileView::PosixFileView(PosixFileView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      writable_(std::exchange(other.writable_, false)),
      kept_from_(other.kept_from_),
      furthest_(other.furthest_),
      in_order_(other.in_order_) {}

PosixFileView& PosixFileView::operator=(PosixFileView&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    writable_ = std::exchange(other.writable_, false);
    kept_from_ = other.kept_from_;
    furthest_ = other.furthest_;
    in_order_ = other.in_order_;
  }
  return *this;
}

void PosixFileView::Unmap() noexcept {
  if (data_ != nullptr) ::munmap(data_, length_);
  data_ = nullptr;
  length_ = 0;
  writable_ = false;
}

std::size_t PosixFileView::ProofPage(std::int64_t first, std::size_t count) const {
  if (data_ == nullptr || first < 0 || count == 0) return 0;
  const auto from = static_cast<std::size_t>(first);
  if (from >= length_ || count > length_ - from) return 0;
  // The page after the bytes; it must lie inside the mapping, where touching it can only fault
  // with SIGBUS (beyond the mapping it would be SIGSEGV).
  const std::size_t page = PageSize();
  const std::size_t proof = ((from + count - 1) / page + 1) * page;
  return proof < length_ ? proof : 0;
}

bool PosixFileView::CopyOut(std::int64_t offset, char* buffer, std::size_t count) {
  const std::size_t proof = ProofPage(offset, count);
  if (proof == 0) return false;
  const char* const from = data_ + offset;
  const char* const after = data_ + proof;
  if (!Guarded([&] {
        std::memcpy(buffer, from, count);
        Touch(after);
      })) {
    return false;  // the file is shorter than the view now
  }
  GiveBackPassedPages(static_cast<std::size_t>(offset));
  return true;
}

PosixFileView::CopyInResult PosixFileView::CopyIn(std::int64_t offset, std::string_view bytes) {
  const std::size_t proof = ProofPage(offset, bytes.size());
  if (proof == 0 || !writable_) return CopyInResult::kDeclined;
  char* const to = data_ + offset;
  const char* const after = data_ + proof;
  const bool whole = Guarded([&] {
    CopyForward(to, bytes.data(), bytes.size());
    Touch(after);
  });
  return whole ? CopyInResult::kWritten : CopyInResult::kFaulted;
}

bool PosixFileView::ShowsReach(std::int64_t end) {
  const std::size_t proof = ProofPage(end - 1, 1);
  if (proof == 0) return false;
  const char* const after = data_ + proof;
  return Guarded([&] { Touch(after); });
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
  // For a shared mapping of a file this only unmaps the pages (the bytes written through them
  // stay in the system's cache of the file, to be written out): a later copy maps them again,
  // with the file's bytes as they are then. Advice that is not taken costs nothing else.
  ::madvise(data_ + kept_from_, until - kept_from_, MADV_DONTNEED);
  kept_from_ = until;
}

}  // namespace mendex
