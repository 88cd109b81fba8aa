// The signature of a patch file made from original and fixed files: bytes that every one of
// them holds, so that the signature check passes before the patch and after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendex {

// A run of 8 to 16 bytes that occurs in every one of `files`: the longest there is, up to 16,
// and among the runs of that length one that occurs once in each file and is not one byte
// repeated; failing that one that is not one byte repeated, and failing that any. Nothing when
// no run of 8 bytes occurs in every file.
//
// A few places of the smallest file are tried first, which is all it takes for most pairs of
// an original and its fix. Otherwise every run of the smallest file is tried: each file is
// read once for each length, with about 8 bytes of memory for each byte of the smallest file
// and of the largest.
std::optional<std::string> ChooseSignature(const std::vector<std::string_view>& files);

}  // namespace mendex
