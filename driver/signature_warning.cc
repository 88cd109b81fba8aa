/*
 * Checks a signature in a fixed order and puts the first failed check into words: an empty one
 * passes without remark, a run of one value is warned about whatever its length or origin, and
 * only then is the length held against the one preferred for its origin.
 */
#include "driver/signature_warning.h"

#include <algorithm>

namespace mendex {
namespace {

// The lengths the choice takes when the files allow (engine/signature_choice.cc): 48 bytes
// for one pair, 16 for a run that several pairs share.
constexpr std::size_t kOnePairLength = 48;
constexpr std::size_t kSharedLength = 16;

// Also true for an empty view, where the lambda never runs. The caller must rule that out first,
// because it goes on to read front().
bool OneValue(std::string_view signature) {
  return std::all_of(signature.begin(), signature.end(),
                     [&](char byte) { return byte == signature.front(); });
}

}  // namespace

std::optional<std::string> SignatureWarning(std::string_view signature, SignatureOrigin origin) {
  if (signature.empty()) return std::nullopt;
  if (OneValue(signature)) {
    return "every byte of the signature is " +
           std::to_string(static_cast<unsigned char>(signature.front())) +
           ": a run of one value, as padding is, is in files of every build, so it tells no "
           "build apart, and a file of another build is refused only at a block's old bytes";
  }
  const bool one_pair = origin == SignatureOrigin::kOnePair;
  const std::size_t preferred = one_pair ? kOnePairLength : kSharedLength;
  // 20 bytes pass as kShared but not as kOnePair; a signature given by hand may have any length.
  if (origin == SignatureOrigin::kByHand || signature.size() >= preferred) return std::nullopt;
  return "the signature is " + std::to_string(signature.size()) + " bytes long, not " +
         std::to_string(preferred) +
         (one_pair ? ": the files hold no run of 48 varied bytes that the fix leaves unchanged"
                   : ": the files share no run of 16 varied bytes") +
         "; a shorter signature tells builds apart less surely";
}

}  // namespace mendex
