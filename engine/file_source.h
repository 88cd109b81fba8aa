// A file read a piece at a time: the files mendex-make makes a patch from are streamed through
// buffers of their own, never held whole, so that its memory does not grow with their size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mendex {

struct FileSource {
  std::int64_t size = 0;
  // Reads up to `count` bytes at `offset` into `buffer`; fewer only where the file ends.
  std::function<std::size_t(std::int64_t offset, char* buffer, std::size_t count)> read;

  // The bytes from `offset` on, `count` of them, or fewer where the file ends.
  std::string Bytes(std::int64_t offset, std::size_t count) const {
    std::string bytes(count, '\0');
    bytes.resize(read(offset, bytes.data(), count));
    return bytes;
  }
};

// The bytes of `bytes` as a FileSource; `bytes` must outlive it.
inline FileSource SourceOf(std::string_view bytes) {
  return {static_cast<std::int64_t>(bytes.size()),
          [bytes](std::int64_t offset, char* buffer, std::size_t count) {
            if (offset < 0 || offset >= static_cast<std::int64_t>(bytes.size()))
              return std::size_t{0};
            return bytes.copy(buffer, count, static_cast<std::size_t>(offset));
          }};
}

}  // namespace mendex
