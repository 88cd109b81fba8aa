#include "io/name_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/native_system.h"
#include "testing/ending.h"
#include "testing/fault_system.h"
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
  dir.Write("BOTH.EXE", "");  // on Windows the same file as both.exe, which keeps its name
  dir.Write("Both.exe", "");
  dir.Write("\x84x.exe", "");  // a small a-umlaut in the console code page
  dir.MakeFolder("Sub");
  dir.Write("Sub/inner.pat", "");
  NativeSystem system(dir.folder());

  const struct {
    std::string name;
    std::string resolved;
  } cases[] = {
      {"FIX.PAT", "fix.pat"},
      {"LINK.EXE", "Link.Exe"},
#ifdef _WIN32
      {"BOTH.EXE", "both.exe"},
      {"BOTH.exe", "both.exe"},
#else
      {"BOTH.EXE", "BOTH.EXE"},  // an entry of exactly that name wins
      {"BOTH.exe", "BOTH.EXE"},  // otherwise the first match in byte order
#endif
      {"\x8EX.EXE", "\x84x.exe"},
      {"SUB/INNER.PAT", "Sub/inner.pat"},
      {"./FIX.PAT", "./fix.pat"},
      {"MISSING.EXE", "MISSING.EXE"},  // no match: used as written
      {"NOSUCH/FIX.PAT", "NOSUCH/FIX.PAT"},
      {dir.path() + "/FIX.PAT", dir.path() + "/fix.pat"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveName(system, c.name), c.resolved) << c.name;
}

TEST(FolderIndexTest, FindsNamesAsResolveNameDoesFromOneListing) {
  TempDir dir;
  for (const char* name : {"fix.pat", "Link.Exe", "both.exe", "BOTH.EXE", "Both.exe"}) {
    dir.Write(name, "");
  }
  NativeSystem disk(dir.folder());
  testing::FaultSystem system(disk);
  int listings = 0;
  system.before_operation = [&](testing::FaultSystem::Op op, const std::string&) {
    listings += op == testing::FaultSystem::Op::kList ? 1 : 0;
  };
  FolderIndex index(system);
  for (const std::string name :
       {"FIX.PAT", "LINK.EXE", "BOTH.EXE", "BOTH.exe", "both.exe", "MISSING.EXE"}) {
    EXPECT_EQ(index.Resolve(name), ResolveName(disk, name)) << name;
  }
  EXPECT_EQ(listings, 1);
  // What the program adds and takes away is found, or no longer found.
  index.Added("new.exe");
  EXPECT_EQ(index.Resolve("NEW.EXE"), "new.exe");
#ifndef _WIN32  // where both.exe, BOTH.EXE and Both.exe are three files
  index.Removed("BOTH.EXE");
  EXPECT_EQ(index.Resolve("BOTH.exe"), "Both.exe");  // the next in byte order
#endif
  index.Removed("new.exe");
  EXPECT_EQ(index.Resolve("NEW.EXE"), "NEW.EXE");
  EXPECT_EQ(listings, 1);
}

TEST(RequireLocalFileNameTest, RefusesNamesThatLeaveTheCurrentDirectory) {
  std::vector<std::string> leaving = {"../A.EXE", "/etc/passwd", "SUB/A.EXE",
                                      ".",        "..",          std::string("A\0.EXE", 6)};
  std::vector<std::string> local = {"A.EXE", ".EXE", " B.EXE", "A..EXE"};
#ifdef _WIN32
  leaving.insert(leaving.end(),
                 {"..\\A.EXE", "C:\\A.EXE", "C:A.EXE", "A.EXE:STREAM", "A.EXE.", "A.EXE ", "..."});
#else
  // Only "/" separates folders here, and a name is what it says to the end.
  local.insert(local.end(), {"A\\B.EXE", "C:A.EXE", "A.EXE.", "A.EXE ", "..."});
#endif
  for (const std::string& name : leaving) {
    EXPECT_EQ(EndingOf([&] { RequireLocalFileName(name); }).failure, kAccessDenied) << name;
  }
  for (const std::string& name : local) EXPECT_NO_THROW(RequireLocalFileName(name)) << name;
}

}  // namespace
}  // namespace mendex
