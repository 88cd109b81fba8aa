// Writes patch files: the lines that the dispatcher reads, with CR LF line ends, and every
// block's count and checksum worked out by the engine's own checksum, so that mendex reads back
// exactly what was written. The lists of values (a signature's, a block's) wrap at a width a
// person can type from print, 72 columns unless asked otherwise: a block's list onto
// continuation lines, the signature onto further F lines. A line that cannot wrap (a comment,
// the X line's names) is as long as it is, never longer than the 255 characters of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mendex {

class PatchWriter {
 public:
  // The already-present code of every block written: a second run reports it and writes nothing.
  static constexpr int kAlreadyPresentCode = 217;
  // The widths the lists may wrap at: the longest S line fits the narrowest, and a line of
  // the format holds 255 characters.
  static constexpr std::size_t kDefaultWidth = 72;
  static constexpr std::size_t kNarrowestWidth = 32;
  static constexpr std::size_t kWidestWidth = 255;

  // Without a sink the text is kept, for text(); with one, it goes to the sink as it is made,
  // a good piece at a time, and the rest at End. The lists wrap at `width` (kNarrowestWidth to
  // kWidestWidth).
  explicit PatchWriter(std::size_t width = kDefaultWidth) : width_(width) {}
  explicit PatchWriter(std::function<void(std::string_view)> sink,
                       std::size_t width = kDefaultWidth)
      : sink_(std::move(sink)), width_(width) {}

  // A comment line. `text` holds no carriage return, line feed or code 26, and at most 254
  // characters (a line holds 255), whatever the width.
  void Comment(std::string_view text);
  // The V line of this program's version.
  void Version();
  // A C line; `versions` as for Comment.
  void Compatibility(std::string_view versions);
  // F lines that declare `signature` (not empty).
  void Signature(std::string_view signature);
  // The X line. The names hold no comma and fit one line of 255 characters.
  void TargetList(const std::vector<std::string>& names);
  // A one-name P line.
  void Selection(std::string_view name);
  // A block that turns `old_bytes` at `offset` into `new_bytes` (of one length, 1 to 32767),
  // with the identity test of its old bytes.
  void Block(std::int32_t offset, std::string_view old_bytes, std::string_view new_bytes);
  // A block as its lines declare it, in any file of one or two offsets: its values are bytes,
  // or 256 (a new byte that leaves the file's as it is; an old one that may be any).
  struct BlockLines {
    std::vector<std::int32_t> offsets;  // one for each file of the P line
    int already_present_code = kAlreadyPresentCode;
    std::vector<int> old_values;  // none: no M line
    int old_values_required = 1;  // the M line's flag: 1 ends the run where one differs
    std::vector<int> new_values;  // none: no D line
  };
  void Block(const BlockLines& block);
  // A line of another patch file, as it stands (no line end).
  void Copy(std::string_view line) { Line(line); }
  void End();

  const std::string& text() const { return text_; }

 private:
  void Line(std::string_view line);

  std::function<void(std::string_view)> sink_;
  std::size_t width_;
  std::string text_;
};

}  // namespace mendex
