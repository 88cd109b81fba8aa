#include "engine/signature_choice.h"

#include <algorithm>
#include <cstdint>

namespace mendex {
namespace {

constexpr std::size_t kLongest = 16;
constexpr std::size_t kShortest = 8;
constexpr std::uint64_t kBase = 1099511628211u;  // the hash of a run: a polynomial in kBase

// Calls `visit(position, hash)` for every run of `length` bytes of `bytes`, in order.
template <typename Visit>
void ForEachRun(std::string_view bytes, std::size_t length, Visit visit) {
  if (bytes.size() < length) return;
  std::uint64_t highest = 1;  // kBase to the power length - 1
  for (std::size_t i = 1; i < length; ++i) highest *= kBase;
  std::uint64_t hash = 0;
  for (std::size_t i = 0; i < length; ++i)
    hash = hash * kBase + static_cast<unsigned char>(bytes[i]);
  for (std::size_t at = 0;; ++at) {
    visit(at, hash);
    if (at + length == bytes.size()) return;
    hash = (hash - highest * static_cast<unsigned char>(bytes[at])) * kBase +
           static_cast<unsigned char>(bytes[at + length]);
  }
}

// The best run of `length` bytes of `source` that every file holds, if there is one.
std::optional<std::string> ChooseOfLength(std::string_view source,
                                          const std::vector<std::string_view>& files,
                                          std::size_t length) {
  // The distinct hashes of the source's runs, and for each whether every file holds it, and
  // whether once.
  std::vector<std::uint64_t> hashes;
  hashes.reserve(source.size());
  ForEachRun(source, length, [&](std::size_t, std::uint64_t hash) { hashes.push_back(hash); });
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  std::vector<bool> everywhere(hashes.size(), true);
  std::vector<bool> once_in_each(hashes.size(), true);
  std::vector<std::uint64_t> in_file;  // the sorted hashes of one file's runs at a time
  for (const std::string_view file : files) {
    in_file.clear();
    ForEachRun(file, length, [&](std::size_t, std::uint64_t hash) { in_file.push_back(hash); });
    std::sort(in_file.begin(), in_file.end());
    // Both lists sorted: one walk through them counts each of the source's hashes in the file.
    std::size_t next = 0;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      while (next < in_file.size() && in_file[next] < hashes[i]) ++next;
      std::size_t count = 0;
      while (next < in_file.size() && in_file[next] == hashes[i]) ++next, ++count;
      everywhere[i] = everywhere[i] && count > 0;
      once_in_each[i] = once_in_each[i] && count == 1;
    }
  }

  // The runs in the order of the source, the best first: occurring once in each file and
  // varied, then varied, then any. The hashes point to them; the bytes decide, for a run that
  // would be the best so far.
  std::optional<std::string> best;
  int best_rank = 0;
  ForEachRun(source, length, [&](std::size_t at, std::uint64_t hash) {
    if (best_rank == 3) return;
    const auto i = static_cast<std::size_t>(std::lower_bound(hashes.begin(), hashes.end(), hash) -
                                            hashes.begin());
    if (!everywhere[i]) return;
    const std::string_view run = source.substr(at, length);
    const bool varied = run.find_first_not_of(run[0]) != std::string_view::npos;
    const int rank = varied ? (once_in_each[i] ? 3 : 2) : 1;
    if (rank <= best_rank) return;
    for (const std::string_view file : files) {
      if (file.find(run) == std::string_view::npos) return;  // two runs with one hash
    }
    best = std::string(run);
    best_rank = rank;
  });
  return best;
}

// A run of the longest length at one of a few places spread over `source`, varied, that occurs
// once in every file: what most pairs of an original and its fix have at once.
std::optional<std::string> TryFewPlaces(std::string_view source,
                                        const std::vector<std::string_view>& files) {
  constexpr std::size_t kPlaces = 16;
  if (source.size() < kLongest) return std::nullopt;
  const std::size_t last = source.size() - kLongest;
  for (std::size_t place = 0; place < kPlaces; ++place) {
    const std::string_view run = source.substr(last * place / kPlaces, kLongest);
    if (run.find_first_not_of(run[0]) == std::string_view::npos) continue;
    bool once_in_each = true;
    for (const std::string_view file : files) {
      const std::size_t first = file.find(run);
      once_in_each = once_in_each && first != std::string_view::npos &&
                     file.find(run, first + 1) == std::string_view::npos;
      if (!once_in_each) break;
    }
    if (once_in_each) return std::string(run);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ChooseSignature(const std::vector<std::string_view>& files) {
  if (files.empty()) return std::nullopt;
  const std::string_view source =
      *std::min_element(files.begin(), files.end(),
                        [](std::string_view a, std::string_view b) { return a.size() < b.size(); });
  if (std::optional<std::string> quick = TryFewPlaces(source, files)) return quick;
  for (std::size_t length = kLongest; length >= kShortest; --length) {
    if (std::optional<std::string> run = ChooseOfLength(source, files, length)) return run;
  }
  return std::nullopt;
}

}  // namespace mendex
