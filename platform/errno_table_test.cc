/*
 * Checks FailureForErrno against literal numbers instead of the names in failure.h, so a changed
 * enum value fails here too.
 */
#include "platform/errno_table.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace mendex {
namespace {

TEST(FailureForErrnoTest, MapsEveryRowOfTheTable) {
  const struct {
    int error_number;
    int failure;
  } rows[] = {
      {ENOTDIR, 76}, {ENAMETOOLONG, 76}, {ELOOP, 76},  {EACCES, 75}, {EPERM, 75},
      {EISDIR, 75},  {ETXTBSY, 75},      {EROFS, 70},  {ENOSPC, 61}, {EFBIG, 61},
      {EMFILE, 67},  {ENFILE, 67},       {EIO, 72},    {ENXIO, 57},  {ENODEV, 57},
      {EBADF, 52},   {ENOMEM, 7},        {EINVAL, 51}, {EAGAIN, 51},
#ifdef EDQUOT  // no quotas on Windows
      {EDQUOT, 61},
#endif
  };
  // Every row runs with directory_exists at its default, true. EINVAL and EAGAIN have no case of
  // their own and reach 51 through the default branch.
  for (const auto& row : rows) {
    EXPECT_EQ(FailureForErrno(row.error_number), row.failure) << "errno " << row.error_number;
  }
}

TEST(FailureForErrnoTest, MissingNameIsFileOrPathNotFoundByItsDirectory) {
  EXPECT_EQ(FailureForErrno(ENOENT, true), 53);
  EXPECT_EQ(FailureForErrno(ENOENT, false), 76);
}

}  // namespace
}  // namespace mendex
