#include "platform/path_names.h"

#include <gtest/gtest.h>

#include <string>

namespace mendex {
namespace {

constexpr PathSyntax kPosix = PathSyntax::kPosix;
constexpr PathSyntax kWindows = PathSyntax::kWindows;

TEST(PathNamesTest, ThePathIsSplitAtItsLastSeparatorAsTheSystemHasThem) {
  const struct {
    std::string path;
    PathSyntax syntax;
    std::string folder;  // what comes before the last component
  } cases[] = {
      {"KLINK.EXE", kWindows, ""},
      {"old\\KLINK.EXE", kWindows, "old\\"},
      {"old/KLINK.EXE", kWindows, "old/"},
      {"C:\\KORVEX\\old\\KLINK.EXE", kWindows, "C:\\KORVEX\\old\\"},
      {"C:\\KORVEX/old\\KLINK.EXE", kWindows, "C:\\KORVEX/old\\"},
      {"C:KLINK.EXE", kWindows, "C:"},  // in the current folder of drive C
      {"z:MENDEX.JNL", kWindows, "z:"},
      {".\\MENDEX.JNL", kWindows, ".\\"},
      {"sub\\..\\MENDEX.JNL", kWindows, "sub\\..\\"},
      {"\\\\SERVER\\SHARE\\A.EXE", kWindows, "\\\\SERVER\\SHARE\\"},
      {"\\\\?\\C:\\A.EXE", kWindows, "\\\\?\\C:\\"},
      {"old\\", kWindows, "old\\"},
      {"FIX.PAT:hidden", kWindows, ""},  // a stream is no component
      {"1:A.EXE", kWindows, ""},         // no drive
      {"", kWindows, ""},
      // On POSIX only "/" separates, and "\" and ":" are characters of a name.
      {"old/KLINK.EXE", kPosix, "old/"},
      {"old\\KLINK.EXE", kPosix, ""},
      {"C:KLINK.EXE", kPosix, ""},
      {"/a/b/", kPosix, "/a/b/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderPartOf(c.path, c.syntax), c.folder) << c.path;
    EXPECT_EQ(std::string(FolderPartOf(c.path, c.syntax)) +
                  std::string(LastComponentOf(c.path, c.syntax)),
              c.path)
        << c.path;
  }
  EXPECT_EQ(LastComponentOf("C:\\KORVEX\\old\\KLINK.EXE", kWindows), "KLINK.EXE");
  EXPECT_EQ(LastComponentOf("C:KLINK.EXE", kWindows), "KLINK.EXE");
  EXPECT_EQ(LastComponentOf("old\\KLINK.EXE", kPosix), "old\\KLINK.EXE");
  EXPECT_EQ(LastComponentOf("KLINK.EXE", kNativePaths), "KLINK.EXE");
}

TEST(PathNamesTest, WindowsKeepsNoFileUnderANameItReadsItsOwnWay) {
  const struct {
    std::string name;
    const char* why;  // a word of the reason; null where the name is a file's like any other
  } cases[] = {
      {"FIX.PAT ", "ends in a dot or a blank"},
      {"FIX.PAT.", "ends in a dot or a blank"},
      {"FIX.PAT. .", "ends in a dot or a blank"},
      {"FIX.PAT:hidden", "colon"},
      {"FIX.PAT::$DATA", "colon"},
      {"NUL", "device"},
      {"nul.pat", "device"},
      {"CON:", "device"},
      {"COM1 .PAT", "device"},
      {"CONOUT$", "device"},
      {"COM\xfd", "device"},  // COM2, with the superscript 2 of code page 437
      {"NUL.", "device"},
      {"FIX.PAT", nullptr},
      {"COM\xfd"
       "X",
       nullptr},
      {"COM0", nullptr},
      {".FIX.PAT", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> why = WhyNoFileKeeps(c.name, kWindows);
    if (c.why == nullptr) {
      EXPECT_FALSE(why) << c.name << ": " << *why;
      continue;
    }
    ASSERT_TRUE(why) << c.name;
    EXPECT_NE(why->find(c.why), std::string_view::npos) << c.name << ": " << *why;
    // On POSIX the same names are files' like any other.
    EXPECT_FALSE(WhyNoFileKeeps(c.name, kPosix)) << c.name;
  }
}

}  // namespace
}  // namespace mendex
