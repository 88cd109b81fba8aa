// File names as the patch files know them: without regard to letter case, the way a DOS file
// system matches them, and target files only in the current directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/system.h"

namespace mendex {

// Finds the path on disk that `name` means. Each component is looked up in its directory: an
// entry of exactly that name wins; otherwise the entry that is equal once both are
// upper-cased (the first in byte order among several). A component that matches nothing stays
// as written, so that a file created under the name gets that name.
std::string ResolveName(System& system, const std::string& name);

// Target files stay in the current directory: a name with "/" or a NUL byte, or "." or "..",
// fails with kAccessDenied.
void RequireLocalFileName(std::string_view name);

}  // namespace mendex
