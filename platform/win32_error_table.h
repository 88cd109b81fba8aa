// Maps a Win32 error code (GetLastError) onto the platform's failure numbers, as the errno table
// does for POSIX. The codes are written here as numbers, so that the table and its test build
// on any system.
#pragma once

#include <string>

namespace mendex {

int FailureForWin32Error(unsigned long error);

// The cause of `error` in a user's words, with the code itself: "the file is a running program
// (Windows error 32)".
std::string ReasonForWin32Error(unsigned long error);

}  // namespace mendex
