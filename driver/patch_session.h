// The one record of a patch run, shared by every routine of the program.
#pragma once

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/integers.h"

namespace mendex {

// A list indexed from 1 to the upper bound it is declared with; every element starts at its
// zero value. Declaring it again while it holds elements, with an upper bound below 1, or
// indexing it outside its bounds is a platform failure.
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

 private:
  std::size_t Checked(int index) const {
    if (index < 1 || index > UpperBound()) Fail(kIndexOutOfRange);
    return static_cast<std::size_t>(index - 1);
  }

  std::vector<T> elements_;
};

// The value in MatchBytes or DataBytes that stands for any byte: never compared, never written.
constexpr Int16 kAnyByte = 256;

// The already-present code with which a block that is already in a file is reported and left.
constexpr Int16 kReportIfPresent = 217;

struct PatchSession {
  // The patch file and the line being handled.
  std::string ProgramVersion = "1.1";
  std::string PatchFileName;
  std::string CurrentLine;

  // The target side: the signature, the X line's list, and the P line's selection.
  std::string SearchText;
  Int16 TargetCount = 0;
  BoundedList<std::string> TargetNames;
  BoundedList<Int16> TargetPresent;  // 1: present and passed the signature check
  Int16 SelectedFileCount = 0;
  std::string FirstTargetName;
  Int16 FirstTargetPresent = 0;  // non-zero: the first target file is open
  std::string SecondTargetName;
  Int16 SecondTargetPresent = 0;  // non-zero: the second target file is open

  // The pending patch block, cleared after every block.
  std::string PendingCommand;  // "S" while a block is pending, otherwise empty
  Int32 FirstOffset = 0;
  Int32 SecondOffset = 0;
  Int16 DataCount = 0;
  Int16 AlreadyPresentCode = 0;
  Int16 DeclaredChecksum = 0;
  Int16 MatchCount = 0;
  Int16 MatchRequired = 0;  // 1: an old byte that differs ends the run
  std::string DataKind;     // the list that byte lists feed: "F", "M", "D" or empty
  BoundedList<Int16> MatchBytes;
  BoundedList<Int16> DataBytes;
  Int16 MatchBytesParsed = 0;
  Int16 DataBytesParsed = 0;
  Int32 ChecksumSum = 0;
};

// Puts every member of the pending block back to its start value and releases both byte lists.
void ClearPendingBlock(PatchSession& session);

}  // namespace mendex
