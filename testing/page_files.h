// The page's files as the tests of its folder and of its runs give them and read them back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/browser_system.h"
#include "platform/system.h"

namespace mendex::testing {

// Lists `path` in the page's folder with `bytes`, loaded, as the page does once it has read
// the file the user gave.
inline void Give(PageFolder& folder, const std::string& path, const std::string& bytes) {
  folder.List(path, static_cast<std::int64_t>(bytes.size()));
  std::memcpy(folder.Load(path), bytes.data(), bytes.size());
}

// Every byte of the file `path` inside the folder of `files`.
inline std::string ReadAll(Files& files, const std::string& path) {
  const int handle = files.OpenFile(path, Files::Access::kRead, Files::Scope::kInsideFolder).handle;
  std::string bytes(static_cast<std::size_t>(files.FileSize(handle)), '\0');
  bytes.resize(files.ReadAt(handle, 0, bytes.data(), bytes.size()));
  files.CloseFile(handle, false);
  return bytes;
}

}  // namespace mendex::testing
