#include "platform/scripted_streams.h"

namespace mendex {

System::InputLine ScriptedStreams::ReadInputLine(std::string* line) {
  line->clear();
  if (input_used_ == input_.size()) return InputLine::kNone;
  const std::size_t end = input_.find('\n', input_used_);
  if (end == std::string::npos) {
    *line = input_.substr(input_used_);
    input_used_ = input_.size();
    return InputLine::kUnended;
  }
  *line = input_.substr(input_used_, end - input_used_);
  input_used_ = end + 1;
  return InputLine::kEnded;
}

}  // namespace mendex
