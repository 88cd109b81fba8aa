// How a system writes its paths, as plain text: where the last component of a path starts, and
// which names it cannot keep for a file. The code above the platform asks here, so that a name
// is split and judged as the system the program is built for splits and judges it. Nothing here
// calls a system: the rules of both kinds build, and are tested, on either.
#pragma once

#include <optional>
#include <string_view>

namespace mendex {

enum class PathSyntax {
  kPosix,    // "/" between the components
  kWindows,  // "\" or "/" between the components, and a drive ("C:") before them
};

// The paths of the system the program is built for.
#ifdef _WIN32
inline constexpr PathSyntax kNativePaths = PathSyntax::kWindows;
#else
inline constexpr PathSyntax kNativePaths = PathSyntax::kPosix;
#endif

// The part of `path` before its last component, with the separator after it: "old\" of
// "old\KLINK.EXE" and "C:" of "C:KLINK.EXE" on Windows, "" for a name of the folder itself.
std::string_view FolderPartOf(std::string_view path, PathSyntax syntax = kNativePaths);

// The last component of `path`: what follows its folder part ("KLINK.EXE" of both the above).
std::string_view LastComponentOf(std::string_view path, PathSyntax syntax = kNativePaths);

// Why a file made under the name `name` (a last component) could not be reached by that name
// again by the system's own tools, or nothing where it could. On Windows: a name that ends in a
// dot or a blank, which Windows drops from every name of the usual kind; one that holds a colon,
// which Windows takes for a stream of another file; a device's name (CON, NUL.PAT, COM1:, as
// NamesADevice knows them), which is in every folder. On POSIX every name can be a file's.
// "." and ".." name folders, not files: nothing is said of them.
std::optional<std::string_view> WhyNoFileKeeps(std::string_view name,
                                               PathSyntax syntax = kNativePaths);

}  // namespace mendex
