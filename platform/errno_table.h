// Maps an operating-system error number onto the platform's failure numbers.
#pragma once

namespace mendex {

// `directory_exists` tells, for ENOENT, whether the directory that should hold the name exists:
// then the file is missing (53), otherwise its path is (76).
int FailureForErrno(int error_number, bool directory_exists = true);

}  // namespace mendex
