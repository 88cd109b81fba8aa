// mendex-make --reverse: the patch file that undoes another, made from its text alone. Each
// block's old bytes become its new ones and its new ones its old, with its counts and checksum
// made again; every other line is kept as it stands, so the signature and the files are the
// same. The patch file is read exactly as mendex reads it, by the same run over files held in
// memory, so that a block is reversed as mendex would apply it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/system.h"
#include "script/patch_writer.h"

namespace mendex {

// The reverse of a patch file, or why there is none.
struct ReversedPatch {
  std::string text;         // the patch file that undoes it, whole
  std::string refusal;      // why it cannot be undone from its text; empty when it can
  FileIdentity patch_file;  // the file that was read, which the reverse may not replace
};

// The reverse of the patch file `path`. A patch file with any error mendex would stop at in
// its text (not in the files here) has none; nor has a block that changes a byte whose old
// value it does not give (no M value for it, or an M value of 256), for its text cannot say
// what the byte was.
// Its blocks' lists of values wrap at `width` columns, as PatchWriter's do.
ReversedPatch ReversePatchFile(Host host, const std::string& path,
                               std::size_t width = PatchWriter::kDefaultWidth);

}  // namespace mendex
