#include "engine/signature_choice.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/byte_search.h"

namespace mendex {
namespace {

constexpr std::uint64_t kBase = 1099511628211u;  // the hash of a run: a polynomial in kBase
// The files are read this much at a time.
constexpr std::size_t kPiece = 4 << 20;
constexpr auto kPieceSpan = static_cast<std::int64_t>(kPiece);  // the same, as a span of offsets
// At most this many runs near the first change, and as many spread over the file, are held
// against the other files.
constexpr std::size_t kMaxNear = std::size_t{1} << 19;
constexpr std::size_t kMaxSpread = std::size_t{1} << 19;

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

// The bytes of both files from `base` on, as far as `end`.
struct Window {
  std::int64_t base = 0;
  std::string original;
  std::string fixed;
};

Window Around(const FileSource& original, const FileSource& fixed, std::int64_t from,
              std::int64_t to) {
  Window window;
  window.base = from;
  const auto count = static_cast<std::size_t>(to - from);
  window.original = original.Bytes(from, count);
  window.fixed = fixed.Bytes(from, count);
  return window;
}

// Where a run of `shape` may start in a file of `size` bytes: not in the format's header.
std::int64_t FirstPlace(std::int64_t size, const Shape& shape) {
  return size > kFormatHeader + static_cast<std::int64_t>(shape.length) ? kFormatHeader : 0;
}

// Whether the run of `shape` at `at` (in the file) may be the signature: inside `window`,
// beyond the header, unchanged by the fix, and varied.
bool Fits(const Window& window, std::int64_t size, std::int64_t at, const Shape& shape) {
  const auto length = static_cast<std::int64_t>(shape.length);
  const std::int64_t in_window = at - window.base;
  if (at < FirstPlace(size, shape) || at + length > size || in_window < 0 ||
      in_window + length > static_cast<std::int64_t>(window.original.size()) ||
      in_window + length > static_cast<std::int64_t>(window.fixed.size())) {
    return false;
  }
  const char* bytes = window.original.data() + in_window;
  return std::memcmp(bytes, window.fixed.data() + in_window, shape.length) == 0 &&
         Varied(bytes, shape);
}

// Calls `visit(at)` for every place of `window` where a run of `shape` may be the signature,
// the nearest to `change` first, until `visit` returns false. Returns false then.
bool ForEachNear(const Window& window, std::int64_t size, std::int64_t change, const Shape& shape,
                 const std::function<bool(std::int64_t)>& visit) {
  const auto length = static_cast<std::int64_t>(shape.length);
  const std::int64_t lowest = window.base;
  const std::int64_t highest = window.base + static_cast<std::int64_t>(window.original.size());
  // Runs that end before the change, and runs that start at it or after, by their distance.
  for (std::int64_t distance = 0;; ++distance) {
    const std::int64_t left = change - length - distance;
    const std::int64_t right = change + distance;
    const bool any_left = left >= lowest;
    const bool any_right = right + length <= highest;
    if (!any_left && !any_right) return true;
    if (any_left && Fits(window, size, left, shape) && !visit(left)) return false;
    if (any_right && Fits(window, size, right, shape) && !visit(right)) return false;
  }
}

// The nearest run of `shape` for one pair of files: the window around the change grows until
// one is found or it holds the whole file.
std::optional<std::string> ChooseOwn(const FileSource& original, const FileSource& fixed,
                                     std::int64_t change, const Shape& shape) {
  const std::int64_t size = std::min(original.size, fixed.size);
  for (std::int64_t radius = 1 << 20;; radius *= 8) {
    const std::int64_t from = std::max<std::int64_t>(0, change - radius);
    const std::int64_t to = std::min(size, change + radius);
    const Window window = Around(original, fixed, from, to);
    std::optional<std::string> chosen;
    ForEachNear(window, size, change, shape, [&](std::int64_t at) {
      chosen = window.original.substr(static_cast<std::size_t>(at - window.base), shape.length);
      return false;
    });
    if (chosen || (from == 0 && to == size)) return chosen;
  }
}

// Runs that may be the signature, each to be looked for in the other files: those near the
// change, the nearest first, then those spread over the file, in file order.
struct Candidates {
  std::size_t length = 0;
  std::string bytes;                 // the runs' bytes, one after another
  std::vector<std::int64_t> places;  // where each starts in the original
  std::size_t near = 0;              // how many of them, from the first, lie near the change

  std::size_t count() const { return places.size(); }
  const char* run(std::size_t c) const { return bytes.data() + c * length; }
  void Add(const Window& window, std::int64_t at) {
    bytes.append(window.original, static_cast<std::size_t>(at - window.base), length);
    places.push_back(at);
  }
};

Candidates CandidatesOf(const FileSource& original, const FileSource& fixed, std::int64_t change,
                        const Shape& shape) {
  Candidates candidates;
  candidates.length = shape.length;
  const std::int64_t size = std::min(original.size, fixed.size);
  const Window near = Around(original, fixed, std::max<std::int64_t>(0, change - (4 << 20)),
                             std::min<std::int64_t>(size, change + (4 << 20)));
  ForEachNear(near, size, change, shape, [&](std::int64_t at) {
    candidates.Add(near, at);
    return candidates.count() < kMaxNear;
  });
  candidates.near = candidates.count();
  const std::int64_t stride =
      std::max<std::int64_t>(1, size / static_cast<std::int64_t>(kMaxSpread));
  for (std::int64_t piece = 0; piece < size; piece += kPieceSpan) {
    const Window window =
        Around(original, fixed, piece, std::min<std::int64_t>(size, piece + kPieceSpan));
    const std::int64_t first = (piece + stride - 1) / stride * stride;
    for (std::int64_t at = first; at < piece + kPieceSpan; at += stride) {
      if (Fits(window, size, at, shape)) candidates.Add(window, at);
    }
  }
  return candidates;
}

// The candidates by the hash of their bytes, for every run of another file to be looked up in
// as it rolls past: an open-addressed table of twice their number, and before it a bit for
// each hash's top bits, small enough for the cache, on which most runs are passed over.
class CandidateTable {
 public:
  explicit CandidateTable(const Candidates& candidates) : candidates_(candidates) {
    while (slots_ < 2 * candidates.count()) slots_ <<= 1;
    table_.resize(slots_);
    for (std::size_t c = 0; c < candidates.count(); ++c) {
      const std::uint64_t hash = HashOf(candidates.run(c), candidates.length);
      std::size_t slot = static_cast<std::size_t>(hash) & (slots_ - 1);
      while (table_[slot].candidate != 0) slot = (slot + 1) & (slots_ - 1);
      table_[slot] = {hash, static_cast<std::uint32_t>(c + 1)};
      seen_[static_cast<std::size_t>(SeenBit(hash) >> 6)] |= std::uint64_t{1}
                                                             << (SeenBit(hash) & 63);
    }
  }

  // Calls `found(c)` for each candidate `c` whose hash is `hash` and whose bytes are `run`'s.
  template <typename Found>
  void Match(std::uint64_t hash, const char* run, Found&& found) const {
    if ((seen_[static_cast<std::size_t>(SeenBit(hash) >> 6)] >> (SeenBit(hash) & 63) & 1) == 0)
      return;
    for (std::size_t slot = static_cast<std::size_t>(hash) & (slots_ - 1);
         table_[slot].candidate != 0; slot = (slot + 1) & (slots_ - 1)) {
      const std::size_t c = table_[slot].candidate - 1;
      if (table_[slot].hash == hash &&
          std::memcmp(run, candidates_.run(c), candidates_.length) == 0) {
        found(c);
      }
    }
  }

 private:
  static constexpr int kSeenBits = 24;
  static std::uint64_t SeenBit(std::uint64_t hash) { return hash >> (64 - kSeenBits); }

  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t candidate = 0;  // its index + 1; 0 for an empty slot
  };
  const Candidates& candidates_;
  std::size_t slots_ = 1;
  std::vector<Slot> table_;
  std::vector<std::uint64_t> seen_ = std::vector<std::uint64_t>(std::size_t{1} << (kSeenBits - 6));
};

// Calls `visit(run, hash)` for every run of `length` bytes in `file`, which is read once, in
// pieces that overlap by a run's length less one, so that every run lies in one of them.
template <typename Visit>
void ForEachRun(const FileSource& file, std::size_t length, std::string& bytes, Visit&& visit) {
  std::uint64_t highest = 1;  // kBase to the power length - 1: what the leaving byte weighs
  for (std::size_t i = 1; i < length; ++i) highest *= kBase;
  bytes.resize(kPiece + length);
  for (std::int64_t piece = 0; piece + static_cast<std::int64_t>(length) <= file.size;
       piece += kPieceSpan) {
    const std::size_t got = file.read(piece, bytes.data(), kPiece + length - 1);
    if (got < length) break;
    std::uint64_t hash = HashOf(bytes.data(), length);
    for (std::size_t at = 0;; ++at) {
      visit(bytes.data() + at, hash);
      if (at + length == got) break;
      hash = (hash - highest * static_cast<unsigned char>(bytes[at])) * kBase +
             static_cast<unsigned char>(bytes[at + length]);
    }
  }
}

// The candidate every one of the other files holds that is best: the first of those near the
// change (they come nearest first), or else the one spread over the file nearest to it.
std::optional<std::size_t> Best(const Candidates& candidates,
                                const std::vector<std::uint16_t>& found_in, std::size_t files,
                                std::int64_t change) {
  std::optional<std::size_t> best;
  for (std::size_t c = 0; c < candidates.count(); ++c) {
    if (found_in[c] != files) continue;
    if (c < candidates.near) return c;
    const auto distance = [&](std::size_t i) { return std::abs(candidates.places[i] - change); };
    if (!best || distance(c) < distance(*best)) best = c;
  }
  return best;
}

// The best candidate of `shape` that every one of `others` holds.
std::optional<std::string> ChooseShared(const FileSource& original, const FileSource& fixed,
                                        std::int64_t change,
                                        const std::vector<const FileSource*>& others,
                                        const Shape& shape) {
  const Candidates candidates = CandidatesOf(original, fixed, change, shape);
  if (candidates.count() == 0) return std::nullopt;
  const CandidateTable table(candidates);
  // In how many of the other files each candidate was found, counted in their order: a
  // candidate counts for a file only when it was found in every file before it.
  std::vector<std::uint16_t> found_in(candidates.count(), 0);
  std::string bytes;
  for (std::size_t file = 0; file < others.size(); ++file) {
    ForEachRun(*others[file], shape.length, bytes, [&](const char* run, std::uint64_t hash) {
      table.Match(hash, run, [&](std::size_t c) {
        if (found_in[c] == file) found_in[c] = static_cast<std::uint16_t>(file + 1);
      });
    });
  }
  const std::optional<std::size_t> best = Best(candidates, found_in, others.size(), change);
  if (!best) return std::nullopt;
  return std::string(candidates.run(*best), shape.length);
}

}  // namespace

std::optional<std::string> ChooseSignature(const FileSource& original, const FileSource& fixed,
                                           std::int64_t first_change,
                                           const std::vector<const FileSource*>& others) {
  if (others.empty()) {
    if (std::optional<std::string> chosen = ChooseOwn(original, fixed, first_change, kOwnShape)) {
      return chosen;
    }
    return ChooseOwn(original, fixed, first_change, kSharedShapes[0]);
  }
  for (const Shape& shape : kSharedShapes) {
    std::optional<std::string> chosen = ChooseShared(original, fixed, first_change, others, shape);
    if (chosen) return chosen;
  }
  return std::nullopt;
}

bool EveryFileHolds(const std::vector<const FileSource*>& files, std::string_view run) {
  if (run.empty()) return false;
  const ByteSearch search(run);
  std::string bytes(kPiece + run.size(), '\0');
  for (const FileSource* file : files) {
    bool found = false;
    for (std::int64_t piece = 0; !found && piece < file->size; piece += kPieceSpan) {
      const std::size_t got = file->read(piece, bytes.data(), kPiece + run.size() - 1);
      found = search.FoundIn(std::string_view(bytes.data(), got));
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace mendex
