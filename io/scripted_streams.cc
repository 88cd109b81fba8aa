#include "io/scripted_streams.h"

namespace mendex {

Streams::InputLine TypedLines::Next(std::string* line) {
  line->clear();
  if (used_ == input_.size()) return Streams::InputLine::kNone;
  const std::size_t end = input_.find('\n', used_);
  if (end == std::string::npos) {
    *line = input_.substr(used_);
    used_ = input_.size();
    return Streams::InputLine::kUnended;
  }
  *line = input_.substr(used_, end - used_);
  used_ = end + 1;
  return Streams::InputLine::kEnded;
}

}  // namespace mendex
