// A file's bytes as memory: a read-only shared mapping of an open file, which shows every write
// made to the file, through any descriptor, as soon as it is made. Small reads copied out of it
// cost no system call, where a pread costs one per read.
//
// A mapping raises SIGBUS where a page lies wholly beyond the file's end, as it does once
// another program has shortened the file; within the page that holds the new end, the bytes
// beyond it read as zeros, with no fault at all. So a copy is guarded: it also reads the page
// after the bytes copied, and it is trusted only when that page is still there, which proves
// that the file reached beyond the bytes at the moment of the copy (what a pread that returns
// them all proves too). Where that cannot be proved, the copy is declined and the caller reads
// as usual, and learns from that read how the file stands.
//
// Every page a copy touches stays mapped, and counts as the process's memory, until the view
// is gone. A view read in the file's order, as a patch whose blocks come in that order reads
// it, gives back the pages it has passed, a piece at a time, so that this stays small however
// long the file is; the pages stay in the system's cache, and come back when they are read
// again. A read that goes back further than a little ends that for good, since reads in no
// order may come back to any page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mendex {

class PosixFileView {
 public:
  PosixFileView() = default;
  // Maps the first `length` bytes of the open file `fd`; an empty view where that cannot be
  // done (an empty file, or one the system cannot map).
  PosixFileView(int fd, std::int64_t length);
  ~PosixFileView();
  PosixFileView(PosixFileView&& other) noexcept;
  PosixFileView& operator=(PosixFileView&& other) noexcept;
  PosixFileView(const PosixFileView&) = delete;
  PosixFileView& operator=(const PosixFileView&) = delete;

  bool empty() const { return data_ == nullptr; }

  // Copies the `count` bytes at `offset` into `buffer` and returns true when the file held
  // them all at the moment of the copy. Returns false, with `buffer` unspecified, where the
  // view cannot tell: it is empty, the bytes lie in or beyond its last page, or the file has
  // become shorter since it was mapped.
  bool CopyOut(std::int64_t offset, char* buffer, std::size_t count);

 private:
  void Unmap() noexcept;
  // Gives back the pages well before a copy from `first`, while the copies come in order.
  void GiveBackPassedPages(std::size_t first);

  const char* data_ = nullptr;
  std::size_t length_ = 0;
  std::size_t kept_from_ = 0;  // the pages before it have been given back
  std::size_t furthest_ = 0;   // the furthest copy so far
  bool in_order_ = true;
};

}  // namespace mendex
