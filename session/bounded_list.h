// A list indexed from 1 to the upper bound it is declared with, as the patch session's lists are.
#pragma once

#include <cstddef>
#include <vector>

#include "io/integers.h"
#include "platform/failure.h"

namespace mendex {

// Every element starts at its zero value when the list is declared. Declaring it again while it
// holds elements (failure 10), with an upper bound below 1 (9) or of -32768 (7), or indexing it
// outside its bounds (9) is a platform failure, which ends the run through the error trap.
template <typename T>
class BoundedList {
 public:
  bool IsAllocated() const { return !elements_.empty(); }
  Int16 UpperBound() const { return static_cast<Int16>(elements_.size()); }

  void Allocate(Int16 upper_bound) {
    if (IsAllocated()) Fail(kListDeclaredTwice);
    if (upper_bound == -32768) Fail(kOutOfMemory);
    if (upper_bound < 1) Fail(kIndexOutOfRange);
    elements_.assign(static_cast<std::size_t>(upper_bound), T{});
  }

  void Release() { elements_.clear(); }

  T& At(int index) { return elements_[Checked(index)]; }
  const T& At(int index) const { return elements_[Checked(index)]; }

  // The elements in order, index 1 first, for a loop over all of them; none before Allocate.
  T* begin() { return elements_.data(); }
  T* end() { return elements_.data() + elements_.size(); }
  const T* begin() const { return elements_.data(); }
  const T* end() const { return elements_.data() + elements_.size(); }

 private:
  std::size_t Checked(int index) const {
    if (index < 1 || index > UpperBound()) Fail(kIndexOutOfRange);
    return static_cast<std::size_t>(index - 1);
  }

  std::vector<T> elements_;
};

}  // namespace mendex
