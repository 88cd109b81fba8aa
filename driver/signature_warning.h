// The signature of a patch file is what refuses a file of another build before any block is
// written. One that is shorter than the choice prefers, or made of one repeated byte, does
// that less surely; mendex-make still writes it, and warns.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mendex {

// Where the signature of a patch file came from.
enum class SignatureOrigin {
  kOnePair,  // chosen for one pair of files: 48 bytes when they have such a run
  kShared,   // chosen for several pairs, held by every file: 16 bytes when they share one
  kByHand,   // --signature-at: taken as given
};

// The warning for `signature` (without the program's name or "warning:"), or nothing when it
// tells the build apart as well as the choice can: the preferred length for its origin, and
// more than one byte value.
std::optional<std::string> SignatureWarning(std::string_view signature, SignatureOrigin origin);

}  // namespace mendex
