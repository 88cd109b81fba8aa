// Maps an operating-system error number onto the platform's failure numbers.
#pragma once

#include <string>

namespace mendex {

// `directory_exists` tells, for ENOENT, whether the directory that should hold the name exists:
// then the file is missing (53), otherwise its path is (76).
int FailureForErrno(int error_number, bool directory_exists = true);

// The cause of `error_number` in words a user of the patch program understands, with the
// system's own words for it in parentheses: "the file is a running program (Text file busy)".
std::string ReasonForErrno(int error_number);

}  // namespace mendex
