#include "engine/differing_regions.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace mendex {
namespace {

// The files are compared this much at a time.
constexpr std::size_t kPiece = 4 << 20;

// Calls `take(offset, original, fixed)` with the bytes of both files, a piece at a time, until
// it returns false.
template <typename Take>
void ForEachPiece(const FileSource& original, const FileSource& fixed, Take take) {
  std::string a(kPiece, '\0');
  std::string b(kPiece, '\0');
  const std::int64_t size = std::min(original.size, fixed.size);
  for (std::int64_t offset = 0; offset < size;) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, size - offset));
    const std::size_t got_a = original.read(offset, a.data(), count);
    const std::size_t got_b = fixed.read(offset, b.data(), count);
    const std::size_t got = std::min(got_a, got_b);
    if (got == 0) return;
    if (!take(offset, std::string_view(a.data(), got), std::string_view(b.data(), got))) return;
    offset += static_cast<std::int64_t>(got);
  }
}

}  // namespace

std::size_t FirstDifference(std::string_view original, std::string_view fixed, std::size_t from) {
  const std::size_t size = std::min(original.size(), fixed.size());
  // Equal bytes go by memcmp's own stride, then eight at a time.
  constexpr std::size_t kStretch = 4096;
  while (from + kStretch <= size &&
         std::memcmp(original.data() + from, fixed.data() + from, kStretch) == 0) {
    from += kStretch;
  }
  while (from + 8 <= size) {
    std::uint64_t a, b;
    std::memcpy(&a, original.data() + from, 8);
    std::memcpy(&b, fixed.data() + from, 8);
    if (a != b) break;
    from += 8;
  }
  while (from < size && original[from] == fixed[from]) ++from;
  return from;
}

std::int64_t FirstDifference(const FileSource& original, const FileSource& fixed) {
  std::int64_t found = std::min(original.size, fixed.size);
  ForEachPiece(original, fixed, [&](std::int64_t offset, std::string_view a, std::string_view b) {
    const std::size_t at = FirstDifference(a, b);
    if (at == a.size()) return true;
    found = offset + static_cast<std::int64_t>(at);
    return false;
  });
  return found;
}

void RegionFinder::Feed(std::string_view original, std::string_view fixed) {
  const std::size_t size = std::min(original.size(), fixed.size());
  std::size_t at = 0;
  while (at < size) {
    if (run_start_) {
      while (at < size && original[at] != fixed[at]) ++at;  // the run goes on
      if (at == size) break;
      Run(*run_start_, fed_ + static_cast<std::int64_t>(at));
      run_start_.reset();
    }
    at = FirstDifference(original, fixed, at);
    if (at < size) run_start_ = fed_ + static_cast<std::int64_t>(at);
  }
  fed_ += static_cast<std::int64_t>(size);
}

void RegionFinder::Finish() {
  if (run_start_) Run(*run_start_, fed_);
  run_start_.reset();
  if (pending_) visit_(*pending_);
  pending_.reset();
}

void RegionFinder::Run(std::int64_t start, std::int64_t end) {
  const auto max_length = static_cast<std::int64_t>(max_length_);
  for (std::int64_t piece = start; piece < end; piece += max_length) {
    const std::int64_t length = std::min(max_length, end - piece);
    if (pending_) {
      const std::int64_t gap = piece - (pending_->offset + pending_->length);
      if (gap <= static_cast<std::int64_t>(merge_gap_) &&
          piece + length - pending_->offset <= max_length) {
        pending_->length = piece + length - pending_->offset;
        continue;
      }
      visit_(*pending_);
    }
    pending_ = Region{piece, length};
  }
}

void ForEachDifferingRegion(const FileSource& original, const FileSource& fixed,
                            std::size_t merge_gap, std::size_t max_length,
                            const std::function<void(const Region&)>& visit) {
  RegionFinder finder(merge_gap, max_length, visit);
  ForEachPiece(original, fixed, [&](std::int64_t, std::string_view a, std::string_view b) {
    finder.Feed(a, b);
    return true;
  });
  finder.Finish();
}

std::vector<Region> DifferingRegions(std::string_view original, std::string_view fixed,
                                     std::size_t merge_gap, std::size_t max_length) {
  std::vector<Region> regions;
  RegionFinder finder(merge_gap, max_length,
                      [&](const Region& region) { regions.push_back(region); });
  finder.Feed(original, fixed);
  finder.Finish();
  return regions;
}

}  // namespace mendex
