/*
 * Finds where two files differ over the length they share, and hands each region to a visitor in
 * ascending order with the bytes of both. ForEachPiece reads the files in step, Feed follows the
 * runs of differing bytes, and Run joins them into a pending region. Since a run or region may
 * cross pieces, the finder carries its bytes over in the kept strings. Pieces must be fed in file
 * order, and Finish must come last to tell what is still open.
 */
#include "engine/differing_regions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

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
    // Either read may come up short: only what both gave is compared, and the next round goes on
    // from there. With no progress at all the loop would repeat the same offset, so it ends.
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
  // memcmp tells that a stretch differs but not where. With the first difference at 5003, one
  // stretch leads to 4096, 113 words to 5000 and single bytes to 5003.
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
  piece_original_ = original.substr(0, size);
  piece_fixed_ = fixed.substr(0, size);
  piece_offset_ = fed_;
  std::size_t at = 0;
  while (at < size) {
    if (run_start_ && !FollowRun(at)) break;
    at = FirstDifference(piece_original_, piece_fixed_, at);
    TellPassed(fed_ + static_cast<std::int64_t>(at));
    if (at < size) run_start_ = fed_ + static_cast<std::int64_t>(at);
  }
  fed_ += static_cast<std::int64_t>(size);
  KeepOpenBytes();
}

bool RegionFinder::FollowRun(std::size_t& at) {
  const std::size_t size = piece_original_.size();
  const auto max_length = static_cast<std::int64_t>(max_length_);
  for (;;) {
    // A run as long as a region is cut there at once, so that no more than that stays open.
    const std::int64_t full = *run_start_ + max_length - fed_;
    const auto limit = static_cast<std::size_t>(std::min(full, static_cast<std::int64_t>(size)));
    while (at < limit && piece_original_[at] != piece_fixed_[at]) ++at;
    // With max_length_ 8, a run from 10 and a piece from 12, full is 6: 10 to 18 is handed on and
    // the run continues from 18. Should the bytes be equal there, that run is empty and Run
    // ignores it.
    if (static_cast<std::int64_t>(at) == full) {
      Run(*run_start_, *run_start_ + max_length);
      run_start_ = *run_start_ + max_length;
      if (at < size) continue;
    }
    if (at == size) return false;
    Run(*run_start_, fed_ + static_cast<std::int64_t>(at));
    run_start_.reset();
    return true;
  }
}

// The bytes of whatever is open are all in the kept strings by now. The open run goes first, as it
// may still join the pending region.
void RegionFinder::Finish() {
  piece_original_ = piece_fixed_ = {};
  piece_offset_ = fed_;
  if (run_start_) Run(*run_start_, fed_);
  run_start_.reset();
  if (pending_) Tell(*pending_);
  pending_.reset();
  kept_original_.clear();
  kept_fixed_.clear();
}

void RegionFinder::Run(std::int64_t start, std::int64_t end) {
  const auto max_length = static_cast<std::int64_t>(max_length_);
  for (std::int64_t piece = start; piece < end; piece += max_length) {
    const std::int64_t length = std::min(max_length, end - piece);
    if (pending_) {
      const std::int64_t gap = piece - (pending_->offset + pending_->length);
      // The equal bytes of the gap become part of the joined region and count towards its length.
      // With merge_gap_ 3, a region at 10 of length 4 and a run from 16 to 18 make one region of
      // length 8; with max_length 7 they stay two.
      if (gap <= static_cast<std::int64_t>(merge_gap_) &&
          piece + length - pending_->offset <= max_length) {
        pending_->length = piece + length - pending_->offset;
        continue;
      }
      Tell(*pending_);
    }
    pending_ = Region{piece, length};
  }
}

// The bytes between the pending region and `position` are equal, so once they outnumber merge_gap_
// no later run can join it.
void RegionFinder::TellPassed(std::int64_t position) {
  if (!pending_) return;
  if (position - (pending_->offset + pending_->length) <= static_cast<std::int64_t>(merge_gap_)) {
    return;
  }
  Tell(*pending_);
  pending_.reset();
}

void RegionFinder::Tell(const Region& region) {
  // The views hold only during the call: they point into the piece at hand or into the scratch
  // strings, which a later region overwrites.
  visit_(region,
         BytesOf(region.offset, region.length, kept_original_, piece_original_, scratch_original_),
         BytesOf(region.offset, region.length, kept_fixed_, piece_fixed_, scratch_fixed_));
}

std::string_view RegionFinder::BytesOf(std::int64_t offset, std::int64_t length,
                                       const std::string& kept, std::string_view piece,
                                       std::string& scratch) const {
  // What is kept ends where the piece at hand starts.
  const std::int64_t kept_offset = piece_offset_ - static_cast<std::int64_t>(kept.size());
  const auto count = static_cast<std::size_t>(length);
  if (offset >= piece_offset_) {
    return piece.substr(static_cast<std::size_t>(offset - piece_offset_), count);
  }
  // With 10 bytes kept and the piece starting at 110, a region at 104 of length 9 takes 6 bytes
  // from the kept ones and 3 from the piece.
  scratch.assign(kept, static_cast<std::size_t>(offset - kept_offset), count);
  if (scratch.size() < count) scratch.append(piece.substr(0, count - scratch.size()));
  return scratch;
}

void RegionFinder::KeepOpenBytes() {
  // A pending region lies before any open run, so its offset comes first in the choice of the
  // earliest byte still needed.
  const std::int64_t from = pending_ ? pending_->offset : run_start_ ? *run_start_ : fed_;
  const std::int64_t kept_offset = piece_offset_ - static_cast<std::int64_t>(kept_original_.size());
  const auto keep = [&](std::string& kept, std::string_view piece) {
    if (from >= piece_offset_) {
      kept.assign(piece.substr(static_cast<std::size_t>(from - piece_offset_)));
    } else {
      kept.erase(0, static_cast<std::size_t>(from - kept_offset));
      kept.append(piece);
    }
  };
  keep(kept_original_, piece_original_);
  keep(kept_fixed_, piece_fixed_);
  // ForEachPiece reuses its buffers for the next piece, so no view into them may remain.
  piece_original_ = piece_fixed_ = {};
  piece_offset_ = fed_;
}

void ForEachDifferingRegion(const FileSource& original, const FileSource& fixed,
                            std::size_t merge_gap, std::size_t max_length,
                            const RegionVisit& visit) {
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
  RegionFinder finder(
      merge_gap, max_length,
      [&](const Region& region, std::string_view, std::string_view) { regions.push_back(region); });
  finder.Feed(original, fixed);
  finder.Finish();
  return regions;
}

}  // namespace mendex
