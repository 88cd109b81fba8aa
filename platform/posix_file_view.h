// A file's bytes as memory: a shared mapping of an open file, which shows every write made to
// the file, through any descriptor, as soon as it is made. Small reads copied out of it cost
// no system call, where a pread costs one per read; so do writes copied into it, where the
// file is open for writing.
//
// A mapping raises SIGBUS where a page lies wholly beyond the file's end, as it does once
// another program has shortened the file; within the page that holds the new end, the bytes
// beyond it read as zeros, with no fault at all, and bytes written there are no part of the
// file. So every copy is guarded: it also touches the page after the bytes copied, and it is
// trusted only when that page is still there, which proves that the file reached beyond the
// bytes at the moment of the copy (what a pread that returns them all proves too). Where that
// cannot be proved, a copy out is declined and the caller reads as usual, and learns from that
// read how the file stands. A copy in can never make the file longer, since no page beyond
// the file's end takes a byte.
//
// Every page a copy touches stays mapped, and counts as the process's memory, until the view
// is gone. A view read in the file's order, as a patch whose blocks come in that order reads
// it, gives back the pages it has passed, a piece at a time, so that this stays small however
// long the file is; the pages stay in the system's cache (with the bytes written to them),
// and come back when they are read again. A read that goes back further than a little ends
// that for good, since reads in no order may come back to any page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mendex {

class PosixFileView {
 public:
  PosixFileView() = default;
  // Maps the first `length` bytes of the open file `fd`, for writing too when `writable` (and
  // the descriptor allows it; for reading only where it does not); an empty view where it
  // cannot be mapped at all (an empty file, or one the system cannot map).
  PosixFileView(int fd, std::int64_t length, bool writable = false);
  ~PosixFileView();
  PosixFileView(PosixFileView&& other) noexcept;
  PosixFileView& operator=(PosixFileView&& other) noexcept;
  PosixFileView(const PosixFileView&) = delete;
  PosixFileView& operator=(const PosixFileView&) = delete;

  bool empty() const { return data_ == nullptr; }
  bool writable() const { return writable_; }

  // Copies the `count` bytes at `offset` into `buffer` and returns true when the file held
  // them all at the moment of the copy. Returns false, with `buffer` unspecified, where the
  // view cannot tell: it is empty, the bytes lie in or beyond its last page, or the file has
  // become shorter since it was mapped.
  bool CopyOut(std::int64_t offset, char* buffer, std::size_t count);

  // How a copy into the file went.
  enum class CopyInResult {
    kDeclined,  // nothing was written: the view is not writable, or the bytes lie in or beyond
                // its last page
    kWritten,   // every byte is in the file, which reached beyond them at that moment
    kFaulted,   // the file has become shorter than the bytes' page, or the system could not
                // give the page (no room for it, an I/O error): some bytes at the start may
                // be written, none beyond the file's end
  };
  // Copies `bytes` into the file at `offset`, first byte first, so that a copy cut short (by a
  // kill) leaves a start of them written, as a write does.
  CopyInResult CopyIn(std::int64_t offset, std::string_view bytes);

  // Whether the file reaches beyond the page that holds its byte `end - 1` now, as far as the
  // view can prove it without a system call; false where it cannot tell.
  bool ShowsReach(std::int64_t end);

 private:
  void Unmap() noexcept;
  // The page after [first, first + count), where one inside the mapping proves the bytes are
  // in the file; 0 where there is none (the bytes lie in or beyond its last page).
  std::size_t ProofPage(std::int64_t first, std::size_t count) const;
  // Gives back the pages well before a copy from `first`, while the copies come in order.
  void GiveBackPassedPages(std::size_t first);

  char* data_ = nullptr;
  std::size_t length_ = 0;
  bool writable_ = false;
  std::size_t kept_from_ = 0;  // the pages before it have been given back
  std::size_t furthest_ = 0;   // the furthest copy so far
  bool in_order_ = true;
};

}  // namespace mendex
