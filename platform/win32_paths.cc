#include "platform/win32_paths.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace mendex {
namespace {

constexpr std::wstring_view kVerbatim = L"\\\\?\\";
constexpr std::wstring_view kVerbatimUnc = L"\\\\?\\UNC\\";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; }

std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  for (wchar_t& c : upper) c = AsciiUpper(c);
  return upper;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether `text` starts with `prefix`, letter case aside.
bool StartsWithUpper(std::wstring_view text, std::wstring_view prefix) {
  return Upper(text.substr(0, prefix.size())) == prefix;
}

bool HasDrive(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' && AsciiUpper(path[0]) >= L'A' &&
         AsciiUpper(path[0]) <= L'Z';
}

// The components of `path`, split at "\" and "/", the empty ones left out.
std::vector<std::wstring> Components(std::wstring_view path) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The digit of a device name's end: 1 to 9, the superscripts 1, 2 and 3 too; 0 for any other.
int DeviceDigit(wchar_t c) {
  if (c >= L'1' && c <= L'9') return c - L'0';
  if (c == L'\u00b9') return 1;
  if (c == L'\u00b2') return 2;
  if (c == L'\u00b3') return 3;
  return 0;
}

bool IsDeviceStem(const std::wstring& stem) {
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" ||
      stem == L"CONOUT$") {
    return true;
  }
  return stem.size() == 4 && (StartsWith(stem, L"COM") || StartsWith(stem, L"LPT")) &&
         DeviceDigit(stem[3]) != 0;
}

// Whether `path` starts in the device namespaces, where Windows reads a name as the object
// manager does: two separators, "." or "?" and a separator ("\\.\", "\\?\", "//./", "//?/"),
// or the object manager's own "\??\".
bool InDeviceNamespace(std::wstring_view path) {
  return (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
          (path[2] == L'.' || path[2] == L'?') && IsSeparator(path[3])) ||
         StartsWith(path, L"\\??\\");
}

// A path of the device namespaces as the path on a drive or a share that it is: "C:\A.EXE" of
// "\\?\C:\A.EXE" and of "\\.\C:\A.EXE", "\\SERVER\SHARE\A.EXE" of "\\?\UNC\SERVER\SHARE\A.EXE";
// nothing where it is anything else there (a device, a volume, a pipe, "\\?\GLOBALROOT\...",
// a drive without its root, a share without its name). Behind "\\?\" only "\" separates.
std::optional<std::wstring> DriveOrSharePathOf(std::wstring_view path) {
  if (StartsWith(path, L"\\??\\")) return std::nullopt;
  const bool verbatim = StartsWith(path, kVerbatim);
  const auto separates = [verbatim](wchar_t c) { return verbatim ? c == L'\\' : IsSeparator(c); };
  const std::wstring_view rest = path.substr(kVerbatim.size());
  if (HasDrive(rest) && rest.size() > 2 && separates(rest[2])) return std::wstring(rest);
  if (rest.size() < 4 || Upper(rest.substr(0, 3)) != L"UNC" || !separates(rest[3])) {
    return std::nullopt;
  }
  const std::wstring_view unc = rest.substr(4);
  const std::size_t server_end =
      static_cast<std::size_t>(std::find_if(unc.begin(), unc.end(), separates) - unc.begin());
  const std::wstring_view share = unc.substr(std::min(unc.size(), server_end + 1));
  if (server_end == 0 || share.empty() || separates(share[0])) return std::nullopt;
  std::wstring usual = L"\\\\";
  usual += unc;
  return usual;
}

// Whether `path`, of the usual kind, is a named pipe or mailslot of a server: "\\SERVER\PIPE\X".
bool IsPipeOrMailslot(std::wstring_view path) {
  if (path.size() <= 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  const std::vector<std::wstring> parts = Components(path.substr(2));
  return parts.size() >= 2 && (Upper(parts[1]) == L"PIPE" || Upper(parts[1]) == L"MAILSLOT");
}

// The root of a path of the \\?\ kind, and where its components start: "\\?\C:",
// "\\?\UNC\SERVER\SHARE", "\\?\Volume{...}".
std::size_t VerbatimRootLength(std::wstring_view path) {
  std::size_t end = kVerbatim.size();
  const int parts = StartsWithUpper(path, kVerbatimUnc) ? 3 : 1;
  for (int part = 0; part < parts; ++part) {
    while (end < path.size() && path[end] == L'\\') ++end;
    while (end < path.size() && path[end] != L'\\') ++end;
  }
  return end;
}

// A full path of the usual kind as one of the \\?\ kind, components untouched.
std::wstring VerbatimFolder(std::wstring_view folder) {
  if (StartsWith(folder, kVerbatim)) return std::wstring(folder);
  if (folder.size() > 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
    return std::wstring(kVerbatimUnc) + std::wstring(folder.substr(2));
  }
  return std::wstring(kVerbatim) + std::wstring(folder);
}

}  // namespace

bool NamesADevice(std::wstring_view path) {
  if (InDeviceNamespace(path)) {
    const std::optional<std::wstring> usual = DriveOrSharePathOf(path);
    return !usual || NamesADevice(*usual);
  }
  if (IsPipeOrMailslot(path)) return true;
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) start = i + 1;
  }
  if (start == 0 && HasDrive(path)) start = 2;  // C:NUL
  std::wstring_view last = path.substr(start);
  last = last.substr(0, last.find_first_of(L".:"));
  while (!last.empty() && last.back() == L' ') last.remove_suffix(1);
  return IsDeviceStem(Upper(last));
}

std::wstring VerbatimPath(std::wstring_view path, std::wstring_view folder) {
  if (StartsWith(path, kVerbatim)) return std::wstring(path);
  if (InDeviceNamespace(path)) {
    // "\.\C:\A.EXE" is C:\A.EXE, read as Windows reads a name of the usual kind; anything else
    // there is no file's, and is left for the device guard to refuse.
    const std::optional<std::wstring> usual = DriveOrSharePathOf(path);
    return usual ? VerbatimPath(*usual, folder) : std::wstring(path);
  }
  std::wstring root;
  std::vector<std::wstring> parts;
  std::vector<std::wstring> named = Components(path);
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\SERVER\SHARE\...: the server and the share are the root.
    // The parts appended one by one, never a copy of an empty literal: GCC's LTO, which
    // inlines this into its callers, takes such a copy for a read past the literal's end.
    root = kVerbatimUnc;
    if (!named.empty()) root += named[0];
    root += L'\\';
    if (named.size() > 1) root += named[1];
    named.erase(named.begin(), named.begin() + std::min<std::ptrdiff_t>(
                                                   static_cast<std::ptrdiff_t>(named.size()), 2));
  } else if (HasDrive(path) && path.size() > 2 && IsSeparator(path[2])) {
    root = std::wstring(kVerbatim) + std::wstring(path.substr(0, 2));
    named.erase(named.begin());
  } else {
    const std::wstring base = VerbatimFolder(folder);
    const std::size_t root_length = VerbatimRootLength(base);
    root = base.substr(0, root_length);
    const std::wstring_view rest = HasDrive(path) ? path.substr(2) : path;  // C:FIX.PAT
    if (HasDrive(path)) named = Components(rest);
    if (rest.empty() || !IsSeparator(rest[0])) parts = Components(base.substr(root_length));
  }
  for (std::wstring& part : named) {
    if (part == L".") continue;
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::wstring full = root;
  for (const std::wstring& part : parts) full += L"\\" + part;
  // "FIX.PAT\" and "FIX.PAT\." name a folder, and no file: the "\" stays for Windows to see.
  const bool names_a_folder =
      !path.empty() && (IsSeparator(path.back()) || (path.size() >= 2 && path.back() == L'.' &&
                                                     IsSeparator(path[path.size() - 2])));
  if (parts.empty() || names_a_folder) full += L"\\";
  return full;
}

std::wstring_view ParentOf(std::wstring_view path) {
  const std::size_t root_length = VerbatimRootLength(path);
  const std::size_t last = path.rfind(L'\\');
  if (last == std::wstring_view::npos || last <= root_length) {
    return path.substr(0, std::min(path.size(), root_length + 1));  // the root, with its "\"
  }
  return path.substr(0, last);
}

bool LiesInside(std::wstring_view folder, std::wstring_view file) {
  // Both in one form: the usual one, upper-cased, as components; a UNC path starts with "\\".
  auto comparable = [](std::wstring_view path) {
    std::wstring usual;
    if (StartsWithUpper(path, kVerbatimUnc)) {
      usual = L"\\\\" + std::wstring(path.substr(kVerbatimUnc.size()));
    } else if (StartsWith(path, kVerbatim)) {
      usual = std::wstring(path.substr(kVerbatim.size()));
    } else {
      usual = std::wstring(path);
    }
    std::vector<std::wstring> parts = Components(Upper(usual));
    const bool unc = usual.size() >= 2 && IsSeparator(usual[0]) && IsSeparator(usual[1]);
    if (unc) parts.insert(parts.begin(), L"\\\\");
    return parts;
  };
  const std::vector<std::wstring> inside = comparable(folder);
  const std::vector<std::wstring> candidate = comparable(file);
  if (inside.empty() || candidate.size() <= inside.size()) return false;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] != candidate[i]) return false;
  }
  return true;
}

}  // namespace mendex
