#include "script/patch_writer.h"

#include "engine/checksum.h"
#include "platform/code_page.h"
#include "session/patch_session.h"

namespace mendex {
namespace {

int ValueOf(char byte) { return static_cast<unsigned char>(byte); }
int ValueOf(int value) { return value; }

// `head` followed by `values` (bytes, or numbers of a list), on as many lines of at most
// `width` characters as they take: the first line starts with `head`, the others are
// continuation lines. Returns the lines.
template <typename Values>
std::vector<std::string> ListLines(const std::string& head, const Values& values,
                                   std::size_t width) {
  std::vector<std::string> lines{head};
  bool line_has_value = false;
  for (const auto each : values) {
    const std::string value = std::to_string(ValueOf(each));
    if (line_has_value && lines.back().size() + 1 + value.size() > width) {
      lines.push_back(value);  // a continuation line: it starts with a digit
    } else {
      lines.back() += (line_has_value ? "," : "") + value;
    }
    line_has_value = true;
  }
  return lines;
}

// The S line of a block whose lines are `lines`, its checksum worked out over them all.
std::string BlockStartLine(const std::string& head, const std::vector<std::string>& lines) {
  mendex::Block sum;  // only its checksum is used
  AddToChecksum(sum, UpperCased(head));
  for (const std::string& line : lines) AddToChecksum(sum, UpperCased(line));
  return head + std::to_string(BlockChecksum(sum));
}

}  // namespace

void PatchWriter::Line(std::string_view line) {
  text_ += line;
  text_ += "\r\n";
  if (sink_ && text_.size() >= 64 * 1024) {
    sink_(text_);
    text_.clear();
  }
}

void PatchWriter::Comment(std::string_view text) { Line("'" + std::string(text)); }

void PatchWriter::Version() { Line("V" + std::string(kProgramVersion)); }

void PatchWriter::Compatibility(std::string_view versions) { Line("C" + std::string(versions)); }

void PatchWriter::Signature(std::string_view signature) {
  // Each F line declares the length the signature has once its own bytes are added.
  std::size_t written = 0;
  while (written < signature.size()) {
    std::size_t take = signature.size() - written;
    std::vector<std::string> lines;
    for (;; --take) {
      const std::string head = "F" + std::to_string(written + take) + ":";
      lines = ListLines(head, signature.substr(written, take), width_);
      if (lines.size() == 1) break;
    }
    Line(lines[0]);
    written += take;
  }
}

void PatchWriter::TargetList(const std::vector<std::string>& names) {
  std::string line = "X";
  for (std::size_t i = 0; i < names.size(); ++i) line += (i == 0 ? "" : ",") + names[i];
  Line(line);
}

void PatchWriter::Selection(std::string_view name) { Line("P" + std::string(name)); }

void PatchWriter::Block(const BlockLines& block) {
  std::string head = "S";
  for (std::size_t i = 0; i < block.offsets.size(); ++i) {
    head += (i == 0 ? "" : ",") + std::to_string(block.offsets[i]);
  }
  head += ":" + std::to_string(block.new_values.size()) + ":" +
          std::to_string(block.already_present_code) + ":";
  std::vector<std::string> lines;
  if (!block.old_values.empty()) {
    lines = ListLines("M" + std::to_string(block.old_values.size()) + ":" +
                          std::to_string(block.old_values_required) + ":",
                      block.old_values, width_);
  }
  if (!block.new_values.empty()) {
    const std::vector<std::string> data = ListLines("D", block.new_values, width_);
    lines.insert(lines.end(), data.begin(), data.end());
  }
  Line(BlockStartLine(head, lines));
  for (const std::string& line : lines) Line(line);
}

void PatchWriter::Block(std::int32_t offset, std::string_view old_bytes,
                        std::string_view new_bytes) {
  const std::string count = std::to_string(new_bytes.size());
  const std::string head =
      "S" + std::to_string(offset) + ":" + count + ":" + std::to_string(kAlreadyPresentCode) + ":";
  std::vector<std::string> lines = ListLines("M" + count + ":1:", old_bytes, width_);
  const std::vector<std::string> data = ListLines("D", new_bytes, width_);
  lines.insert(lines.end(), data.begin(), data.end());

  Line(BlockStartLine(head, lines));
  for (const std::string& line : lines) Line(line);
}

void PatchWriter::End() {
  Line("END");
  if (sink_) {
    sink_(text_);
    text_.clear();
  }
}

}  // namespace mendex
