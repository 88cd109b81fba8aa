#include "engine/near_match.h"

#include <algorithm>
#include <string>

namespace mendex {
namespace {

// The file is read in pieces of this many bytes, each overlapping the one before by the
// length of the wanted bytes less one.
constexpr std::size_t kPiece = 64 * 1024;

// How many bytes of `here` (as long as `wanted`) differ from `wanted`, counted only up to one
// more than `limit`.
std::size_t DifferingUpTo(const char* here, std::string_view wanted, std::size_t limit) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < wanted.size() && differing <= limit; ++i) {
    if (here[i] != wanted[i]) ++differing;
  }
  return differing;
}

}  // namespace

std::optional<NearMatch> NearestMatch(const FileSource& file, std::string_view wanted,
                                      std::size_t most_differing) {
  const auto length = static_cast<std::int64_t>(wanted.size());
  std::size_t best = most_differing + 1;  // what a place must beat
  std::int64_t best_offset = -1;
  for (std::int64_t start = 0; start + length <= file.size;) {
    const std::string piece = file.Bytes(start, kPiece + wanted.size() - 1);
    if (piece.size() < wanted.size()) break;
    const std::size_t places = piece.size() - wanted.size() + 1;
    for (std::size_t at = 0; at < places && best > 0; ++at) {
      const std::size_t differing = DifferingUpTo(piece.data() + at, wanted, best - 1);
      if (differing < best) {
        best = differing;
        best_offset = start + static_cast<std::int64_t>(at);
      }
    }
    if (best == 0) return std::nullopt;  // the file holds it whole after all
    start += static_cast<std::int64_t>(places);
  }
  if (best_offset < 0) return std::nullopt;
  NearMatch match;
  match.offset = best_offset;
  const std::string held = file.Bytes(best_offset, wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (held[i] != wanted[i]) match.differing.push_back(i);
  }
  return match;
}

}  // namespace mendex
