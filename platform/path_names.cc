#include "platform/path_names.h"

#include <string>

#include "platform/win32_paths.h"

namespace mendex {
namespace {

bool IsSeparator(char c, PathSyntax syntax) {
  return c == '/' || (syntax == PathSyntax::kWindows && c == '\\');
}

bool HasDrive(std::string_view path) {
  const char letter = path.empty() ? '\0' : static_cast<char>(path[0] & ~0x20);
  return path.size() >= 2 && path[1] == ':' && letter >= 'A' && letter <= 'Z';
}

// A name of code page 437 bytes as Windows reads it, as far as a device's name goes: ASCII as it
// is, and the one superscript digit code page 437 has (byte 253, the 2); no other character is
// part of a device's name.
std::wstring AsWindowsReadsADevice(std::string_view name) {
  std::wstring wide;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    wide += byte < 0x80 ? static_cast<wchar_t>(byte) : byte == 0xFD ? L'\u00b2' : L'\ufffd';
  }
  return wide;
}

}  // namespace

std::string_view FolderPartOf(std::string_view path, PathSyntax syntax) {
  for (std::size_t end = path.size(); end > 0; --end) {
    if (IsSeparator(path[end - 1], syntax)) return path.substr(0, end);
  }
  if (syntax == PathSyntax::kWindows && HasDrive(path)) return path.substr(0, 2);  // C:NAME
  return {};
}

std::string_view LastComponentOf(std::string_view path, PathSyntax syntax) {
  return path.substr(FolderPartOf(path, syntax).size());
}

std::optional<std::string_view> WhyNoFileKeeps(std::string_view name, PathSyntax syntax) {
  if (syntax != PathSyntax::kWindows || name.empty() || name == "." || name == "..") {
    return std::nullopt;
  }
  if (NamesADevice(AsWindowsReadsADevice(name))) {
    return "it is the name of a device of Windows, which is in every folder";
  }
  if (name.back() == '.' || name.back() == ' ') {
    return "it ends in a dot or a blank, which Windows drops from a name";
  }
  if (name.find(':') != std::string_view::npos) {
    return "it holds a colon, which Windows takes for a stream of another file";
  }
  return std::nullopt;
}

}  // namespace mendex
