#include "engine/signature_choice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

namespace mendex {
namespace {

constexpr std::uint64_t kBase = 1099511628211u;  // the hash of a run: a polynomial in kBase
// At most this many runs near the first change are held against the other files.
constexpr std::size_t kMaxCandidates = std::size_t{1} << 20;

struct Shape {
  std::size_t length;
  std::size_t distinct;  // the fewest distinct byte values each 16 bytes of it (or all) hold
};
// For one pair of files, 48 bytes: a function that one program shares with others (a library
// linked into both) seldom runs that long unchanged. Runs common to several files are shorter.
constexpr Shape kOwnShape = {48, 8};
constexpr Shape kSharedShapes[] = {{16, 8}, {8, 6}};

std::uint64_t HashOf(const char* bytes, std::size_t length) {
  std::uint64_t hash = 0;
  for (std::size_t i = 0; i < length; ++i)
    hash = hash * kBase + static_cast<unsigned char>(bytes[i]);
  return hash;
}

bool Varied(const char* bytes, const Shape& shape) {
  for (std::size_t piece = 0; piece < shape.length; piece += 16) {
    std::array<bool, 256> seen{};
    std::size_t distinct = 0;
    for (std::size_t i = piece; i < std::min(piece + 16, shape.length); ++i) {
      bool& was = seen[static_cast<unsigned char>(bytes[i])];
      distinct += was ? 0 : 1;
      was = true;
    }
    if (distinct < shape.distinct) return false;
  }
  return true;
}

// Calls `visit(position)` for every place of a run of `shape` in `original` that may be the
// signature, the nearest to `first_change` first, until `visit` returns false.
void ForEachCandidate(std::string_view original, std::string_view fixed, std::size_t first_change,
                      const Shape& shape, const std::function<bool(std::size_t)>& visit) {
  const std::size_t length = shape.length;
  const std::size_t size = std::min(original.size(), fixed.size());
  if (size < length) return;
  const std::size_t first = size > kFormatHeader + length ? kFormatHeader : 0;
  const std::size_t last = size - length;  // the last place a run may start
  auto fits = [&](std::size_t at) {
    return at >= first && at <= last &&
           std::memcmp(original.data() + at, fixed.data() + at, length) == 0 &&
           Varied(original.data() + at, shape);
  };
  const std::size_t change = std::min(first_change, size);
  // Runs that end before the change, and runs that start at it or after, by their distance.
  for (std::size_t distance = 0;; ++distance) {
    const bool left = change >= length + distance;
    const bool right = change + distance <= last;
    if (!left && !right) return;
    if (left && fits(change - length - distance) && !visit(change - length - distance)) return;
    if (right && fits(change + distance) && !visit(change + distance)) return;
  }
}

// The nearest candidate of `shape` that every one of `others` holds.
std::optional<std::string> ChooseOfShape(std::string_view original, std::string_view fixed,
                                         std::size_t first_change,
                                         const std::vector<std::string_view>& others,
                                         const Shape& shape) {
  const std::size_t length = shape.length;
  std::vector<std::size_t> candidates;  // places in `original`, the nearest first
  ForEachCandidate(original, fixed, first_change, shape, [&](std::size_t at) {
    candidates.push_back(at);
    return !others.empty() && candidates.size() < kMaxCandidates;
  });
  if (candidates.empty()) return std::nullopt;
  auto run_at = [&](std::size_t candidate) {
    return std::string(original.substr(candidates[candidate], length));
  };
  if (others.empty()) return run_at(0);

  // The candidates by their hash, in a table of twice their number; each of the other files is
  // read once, run by run, and a run whose hash and bytes are a candidate's counts for it.
  std::size_t slots = 1;
  while (slots < 2 * candidates.size()) slots <<= 1;
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t candidate = 0;  // its index + 1; 0 for an empty slot
  };
  std::vector<Slot> table(slots);
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const std::uint64_t hash = HashOf(original.data() + candidates[c], length);
    std::size_t slot = static_cast<std::size_t>(hash) & (slots - 1);
    while (table[slot].candidate != 0) slot = (slot + 1) & (slots - 1);
    table[slot] = {hash, static_cast<std::uint32_t>(c + 1)};
  }
  std::vector<std::uint16_t> found_in(candidates.size(), 0);  // how many files, in order
  std::uint64_t highest = 1;                                  // kBase to the power length - 1
  for (std::size_t i = 1; i < length; ++i) highest *= kBase;
  for (std::size_t file = 0; file < others.size(); ++file) {
    const std::string_view bytes = others[file];
    if (bytes.size() < length) return std::nullopt;
    std::uint64_t hash = HashOf(bytes.data(), length);
    for (std::size_t at = 0;; ++at) {
      for (std::size_t slot = static_cast<std::size_t>(hash) & (slots - 1);
           table[slot].candidate != 0; slot = (slot + 1) & (slots - 1)) {
        const std::size_t c = table[slot].candidate - 1;
        if (table[slot].hash == hash && found_in[c] == file &&
            std::memcmp(bytes.data() + at, original.data() + candidates[c], length) == 0) {
          found_in[c] = static_cast<std::uint16_t>(file + 1);
        }
      }
      if (at + length == bytes.size()) break;
      hash = (hash - highest * static_cast<unsigned char>(bytes[at])) * kBase +
             static_cast<unsigned char>(bytes[at + length]);
    }
  }
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    if (found_in[c] == others.size()) return run_at(c);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ChooseSignature(std::string_view original, std::string_view fixed,
                                           std::size_t first_change,
                                           const std::vector<std::string_view>& others) {
  if (others.empty()) {
    std::optional<std::string> chosen =
        ChooseOfShape(original, fixed, first_change, others, kOwnShape);
    if (chosen) return chosen;
  }
  for (const Shape& shape : kSharedShapes) {
    std::optional<std::string> chosen = ChooseOfShape(original, fixed, first_change, others, shape);
    if (chosen) return chosen;
  }
  return std::nullopt;
}

bool EveryFileHolds(const std::vector<std::string_view>& files, std::string_view run) {
  return std::all_of(files.begin(), files.end(), [&](std::string_view file) {
    return !run.empty() && file.find(run) != std::string_view::npos;
  });
}

}  // namespace mendex
