#include "platform/win32_error_table.h"

#include <gtest/gtest.h>

namespace mendex {
namespace {

TEST(FailureForWin32ErrorTest, MapsEveryRowOfTheTable) {
  const struct {
    unsigned long error;
    int failure;
  } rows[] = {
      {2, 53},     // FILE_NOT_FOUND
      {3, 76},     // PATH_NOT_FOUND
      {123, 76},   // INVALID_NAME
      {161, 76},   // BAD_PATHNAME
      {206, 76},   // FILENAME_EXCED_RANGE: ENAMETOOLONG
      {1921, 76},  // CANT_RESOLVE_FILENAME, too many links: ELOOP
      {53, 76},    // BAD_NETPATH
      {67, 76},    // BAD_NET_NAME
      {5, 75},     // ACCESS_DENIED
      {32, 75},    // SHARING_VIOLATION: a running program
      {33, 75},    // LOCK_VIOLATION
      {19, 70},    // WRITE_PROTECT
      {112, 61},   // DISK_FULL
      {39, 61},    // HANDLE_DISK_FULL
      {4, 67},     // TOO_MANY_OPEN_FILES
      {23, 72},    // CRC
      {1117, 72},  // IO_DEVICE
      {21, 71},    // NOT_READY
      {6, 52},     // INVALID_HANDLE: EBADF
      {8, 7},      // NOT_ENOUGH_MEMORY
      {87, 51},    // INVALID_PARAMETER: EINVAL, any other
  };
  for (const auto& row : rows) {
    EXPECT_EQ(FailureForWin32Error(row.error), row.failure) << "error " << row.error;
  }
  EXPECT_EQ(ReasonForWin32Error(32),
            "the file is in use: a running program, or open in another program (Windows error 32)");
  EXPECT_EQ(ReasonForWin32Error(206), "the name is too long (Windows error 206)");
  EXPECT_EQ(ReasonForWin32Error(1921), "too many symbolic links on its path (Windows error 1921)");
}

}  // namespace
}  // namespace mendex
