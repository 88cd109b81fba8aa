#include "platform/name_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/posix_system.h"
#include "testing/ending.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::EndingOf;
using testing::TempDir;

TEST(ResolveNameTest, MatchesNamesWithoutRegardToLetterCase) {
  TempDir dir;
  dir.Write("fix.pat", "");
  dir.Write("Link.Exe", "");
  dir.Write("both.exe", "");
  dir.Write("BOTH.EXE", "");
  dir.Write("Both.exe", "");
  dir.Write("\x84x.exe", "");  // a small a-umlaut in the console code page
  ASSERT_EQ(::mkdirat(dir.fd(), "Sub", 0755), 0);
  dir.Write("Sub/inner.pat", "");
  PosixSystem system(dir.fd());

  const struct {
    std::string name;
    std::string resolved;
  } cases[] = {
      {"FIX.PAT", "fix.pat"},
      {"LINK.EXE", "Link.Exe"},
      {"BOTH.EXE", "BOTH.EXE"},  // an entry of exactly that name wins
      {"BOTH.exe", "BOTH.EXE"},  // otherwise the first match in byte order
      {"\x8EX.EXE", "\x84x.exe"},
      {"SUB/INNER.PAT", "Sub/inner.pat"},
      {"./FIX.PAT", "./fix.pat"},
      {"MISSING.EXE", "MISSING.EXE"},  // no match: used as written
      {"NOSUCH/FIX.PAT", "NOSUCH/FIX.PAT"},
      {dir.path() + "/FIX.PAT", dir.path() + "/fix.pat"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveName(system, c.name), c.resolved) << c.name;
}

TEST(RequireLocalFileNameTest, RefusesNamesThatLeaveTheCurrentDirectory) {
  for (const std::string& name : std::vector<std::string>{"../A.EXE", "/etc/passwd", "SUB/A.EXE",
                                                          ".", "..", std::string("A\0.EXE", 6)}) {
    EXPECT_EQ(EndingOf([&] { RequireLocalFileName(name); }).failure, kAccessDenied) << name;
  }
  for (const std::string name : {"A.EXE", ".EXE", " B.EXE", "...", "A..EXE"}) {
    EXPECT_NO_THROW(RequireLocalFileName(name)) << name;
  }
}

}  // namespace
}  // namespace mendex
