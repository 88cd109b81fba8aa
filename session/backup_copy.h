// The copy of a target file that the backup option keeps, NAME.orig beside it, made before the
// run's first change of the file.
//
// The copy never carries more rights than its original: it gets the original's owner and group,
// or, where the system does not let them be given, none of the rights that go with them (the
// setuid and setgid bits); and the original's permissions, modification time and access time
// (the latter as the run leaves it: reading the file to check it may have moved it). It takes its
// name only once it is whole and on the disk, and the name is on the disk before the caller
// changes the original: after a crash or a loss of power there is a whole copy under the name,
// or none. Where the system has unnamed files, the copy is one until then, so that no other
// program can put anything in its place; elsewhere it is made under NAME.orig.partial and checked
// to be the same file once it has been renamed.
//
// A file already under NAME.orig is kept as the copy of an earlier run, but only when it can be
// one: a regular file, not empty, not another name of the original or of the patch file. Anything
// else there (a link, whatever it leads to; an empty file) stops the run before the original is
// changed, with the cause: the user would otherwise have no copy.
#pragma once

#include <optional>
#include <string>

#include "platform/system.h"

namespace mendex {

// The file to copy: open for reading as `handle`, named `path` in the current folder.
// `may_be_half_written`: an interrupted run may have left a block half written in it, so that a
// copy of it now would not be the file as it was; none is made then (the run stops instead),
// though a copy an earlier run made is kept as ever.
struct BackupOriginal {
  int handle = -1;
  std::string path;
  FileIdentity identity;
  bool may_be_half_written = false;
};

// Copies `original`, as it is now, to its NAME.orig, unless a copy of an earlier run is there.
// `patch_file` is the patch file's identity. Returns the names the folder gained (the copy's)
// and lost (a copy left half made by an interrupted run); nothing when an earlier copy stays.
// Fails, with the file and the cause, when no copy can be had: then nothing is left behind.
struct BackupNames {
  std::string made;
  std::optional<std::string> removed;
};
std::optional<BackupNames> MakeBackupCopy(Files& files, const BackupOriginal& original,
                                          const FileIdentity& patch_file);

// Why no copy is made of a file that an interrupted run may have left half written.
inline constexpr const char kHalfWrittenCopy[] =
    "an interrupted run may have left a block half written in it, so a copy made now would not "
    "be the file as it was: run the patch file once without -b to finish the job";

// The name of the copy of the file named `path`.
inline std::string BackupNameOf(const std::string& path) { return path + ".orig"; }

}  // namespace mendex
