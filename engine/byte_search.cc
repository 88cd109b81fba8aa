#include "engine/byte_search.h"

#include <algorithm>
#include <array>

namespace mendex {
namespace {

// Positions tested at a time by the quick test.
constexpr std::size_t kBatch = 64;
// After this many batches, a test that passes most of them gives way to the linear search.
constexpr std::size_t kBatchesBeforeJudging = 16;

}  // namespace

ByteSearch::ByteSearch(std::string_view text) : text_(text), border_(text.size(), 0) {
  // The rarest values of the text, and the places where they first stand; 0 and 255, which
  // fill so much of a file, count as common.
  std::array<std::size_t, 256> count{};
  for (const char c : text_) ++count[static_cast<unsigned char>(c)];
  std::vector<std::size_t> places(text_.size());
  for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
  auto rank = [&](std::size_t place) {
    const auto value = static_cast<unsigned char>(text_[place]);
    return count[value] * 2 + (value == 0 || value == 255 ? 1 : 0);
  };
  std::stable_sort(places.begin(), places.end(),
                   [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
  first_test_ = places[0];
  second_test_ = places.size() > 1 ? places[1] : places[0];
  if (first_test_ > second_test_) std::swap(first_test_, second_test_);

  for (std::size_t i = 1, border = 0; i < text_.size(); ++i) {
    while (border > 0 && text_[i] != text_[border]) border = border_[border - 1];
    if (text_[i] == text_[border]) ++border;
    border_[i] = border;
  }
}

bool ByteSearch::FoundStepByStep(std::string_view bytes, std::size_t start) const {
  for (std::size_t i = start, matched = 0; i < bytes.size(); ++i) {
    while (matched > 0 && bytes[i] != text_[matched]) matched = border_[matched - 1];
    if (bytes[i] == text_[matched]) ++matched;
    if (matched == text_.size()) return true;
  }
  return false;
}

bool ByteSearch::FoundIn(std::string_view bytes) const {
  if (text_.size() > bytes.size()) return false;
  const std::size_t last = text_.size() - 1;
  const std::size_t positions = bytes.size() - last;
  const char first_value = text_[first_test_];
  const char second_value = text_[second_test_];
  const char* const first = bytes.data() + first_test_;
  const char* const second = bytes.data() + second_test_;
  std::size_t start = 0;
  std::size_t passed = 0;  // batches that the quick test let through
  for (std::size_t batch = 0; start + kBatch <= positions; start += kBatch, ++batch) {
    // Both tests at every position, with no branch: an & of two bytes, 0 or 1, not an &&, so
    // that the compiler turns the loop into vector instructions.
    unsigned char candidates = 0;
    for (std::size_t i = start; i < start + kBatch; ++i) {
      const auto first_matches = static_cast<unsigned char>(first[i] == first_value);
      const auto second_matches = static_cast<unsigned char>(second[i] == second_value);
      candidates |= static_cast<unsigned char>(first_matches & second_matches);
    }
    if (candidates == 0) continue;
    if (bytes.substr(start, kBatch + last).find(text_) != std::string_view::npos) return true;
    // Bytes that hold the tested values nearly everywhere: the quick test is no help there.
    if (++passed * 2 > batch + 1 && batch + 1 >= kBatchesBeforeJudging) {
      return FoundStepByStep(bytes, start + kBatch);
    }
  }
  return bytes.substr(start).find(text_) != std::string_view::npos;
}

}  // namespace mendex
