// File names as the patch files know them: without regard to letter case, the way a DOS file
// system matches them, and target files only in the current directory.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/system.h"

namespace mendex {

// Finds the path on disk that `name` means. Each component is looked up in its directory: an
// entry of exactly that name wins; otherwise the entry that is equal once both are
// upper-cased (the first in byte order among several). A component that matches nothing stays
// as written, so that a file created under the name gets that name.
std::string ResolveName(Files& files, const std::string& name);

// The names of the current directory, listed once and then kept, so that finding a name costs
// no listing however many are looked up: each is found as ResolveName finds it. The program's
// own creations, deletions and renames are told to it, and so it stays current with them;
// a name another program makes meanwhile is found when it is asked for as it is written.
class FolderIndex {
 public:
  explicit FolderIndex(Files& files) : files_(files) {}

  // The entry that `name` (a name without "/") means, as ResolveName finds it.
  std::string Resolve(const std::string& name);
  // Whether the folder has been listed.
  bool Listed() const { return loaded_; }
  // The program has given the folder the entry `name`, or taken it away.
  void Added(const std::string& name);
  void Removed(const std::string& name);

 private:
  void Load();

  Files& files_;
  bool loaded_ = false;
  // The entries by their upper-cased names; among several, the first in byte order counts.
  std::unordered_map<std::string, std::set<std::string>> entries_;
};

// Target files stay in the current directory: a name with "/" or a NUL byte (on Windows also
// "\" or ":", or one that ends in a dot or a blank), or "." or "..", fails with kAccessDenied.
void RequireLocalFileName(std::string_view name);

}  // namespace mendex
