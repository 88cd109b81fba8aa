#include "platform/win32_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace mendex {
namespace {

// A wide string as the test's messages can show it (the tests' names are ASCII but for the
// superscripts, shown as "?").
std::string Shown(std::wstring_view text) {
  std::string shown;
  for (const wchar_t c : text) shown += c < 128 ? static_cast<char>(c) : '?';
  return shown;
}

TEST(Win32PathsTest, DevicesAreKnownByTheirLastComponentWhateverFollowsTheirName) {
  for (const std::wstring name :
       {L"NUL", L"nul", L"CON", L"con.exe", L"Aux.pat", L"PRN", L"COM1", L"com9.exe", L"LPT1",
        L"NUL .EXE", L"nul  ", L"CON . PAT", L"C:\\DIR\\NUL", L"SUB/PRN.TXT", L"C:NUL",
        // a colon ends the name as a dot does: the console, not a stream of a file
        L"CON:", L"COM1:", L"NUL:", L"NUL:stream", L"lpt2:.txt",
        // the console's own two names, and the superscript digits Windows takes as 1 to 3
        L"CONIN$", L"conout$", L"CONIN$.TXT", L"COM\u00b2", L"LPT\u00b9.TXT", L"com\u00b3:",
        // paths of the devices' own kind
        L"\\\\.\\COM1", L"//./PhysicalDrive0", L"\\\\?\\GLOBALROOT\\Device\\Null", L"\\\\?\\C:",
        L"\\??\\C:\\A.EXE", L"\\\\SERVER\\PIPE\\X", L"\\\\?\\UNC\\SERVER\\mailslot\\X",
        // in the device namespaces, whatever is no path on a drive or a share
        L"\\\\?\\pipe\\NAME", L"\\\\?\\PIPE\\", L"\\\\.\\pipe\\NAME", L"//?/pipe/NAME",
        L"\\\\?\\PhysicalDrive0", L"\\\\?\\Volume{1234}\\A.EXE", L"\\\\?\\HarddiskVolume1\\A.EXE",
        L"\\\\?\\CONIN$", L"\\\\?\\A.EXE", L"\\\\.\\C:", L"\\\\.\\C:A.EXE", L"\\\\?\\C:A.EXE",
        L"\\\\?\\C:/A.EXE",  // behind \\?\ a slash is no separator: not C:\A.EXE
        L"\\\\?\\UNC\\SERVER", L"\\\\?\\UNC\\SERVER\\", L"\\\\?\\UNC\\",
        L"\\\\?\\UNC/SERVER/SHARE/A", L"\\\\?\\UNC\\.\\pipe\\NAME",
        L"\\\\?\\UNC\\SERVER\\PIPE\\NAME", L"\\\\.\\UNC\\S\\MAILSLOT\\X", L"\\\\?\\C:\\DIR\\NUL",
        L"\\\\.\\C:\\CON.PAT", L"\\\\?\\", L"\\\\.\\"}) {
    EXPECT_TRUE(NamesADevice(name)) << Shown(name);
  }
  // Names that only begin like one, or hold one elsewhere, are files like any other.
  for (const std::wstring name :
       {L"COM0.EXE", L"COM10.EXE", L"CONSOLE.EXE", L"NULL.EXE", L"LPT.EXE", L"XCON", L"COM1X.EXE",
        L"NUL\\FIX.PAT", L"CON.DIR/A.EXE", L"COM\u00b4", L"CONIN", L"\\\\?\\C:\\",
        L"\\\\SERVER\\SHARE\\PIPE.EXE", L"FIX.PAT",
        // paths of the device namespaces on a drive or a share
        L"\\\\?\\C:\\A.EXE", L"\\\\?\\c:\\DIR\\A.EXE", L"\\\\.\\C:\\A.EXE", L"//?/C:/A.EXE",
        L"\\\\?\\UNC\\SERVER\\SHARE\\A.EXE", L"\\\\?\\unc\\SERVER\\SHARE",
        L"\\\\.\\UNC\\S\\SHARE\\A"}) {
    EXPECT_FALSE(NamesADevice(name)) << Shown(name);
  }
}

TEST(Win32PathsTest, AVerbatimPathKeepsEveryNameAsWritten) {
  const std::wstring work = L"C:\\WORK";
  const std::wstring share = L"\\\\SERVER\\SHARE\\WORK";
  const std::wstring long_name(300, L'x');
  const struct {
    std::wstring path;
    std::wstring folder;
    std::wstring verbatim;
  } cases[] = {
      {L"FIX.PAT", work, L"\\\\?\\C:\\WORK\\FIX.PAT"},
      // Windows would drop the blank and the dot, and open FIX.PAT and LINKFIX.PAT
      {L"fix.pat ", work, L"\\\\?\\C:\\WORK\\fix.pat "},
      {L"sub\\linkfix.pat.", work, L"\\\\?\\C:\\WORK\\sub\\linkfix.pat."},
      {L"SUB/A.EXE", work, L"\\\\?\\C:\\WORK\\SUB\\A.EXE"},
      {L".\\A\\.\\\\B", work, L"\\\\?\\C:\\WORK\\A\\B"},
      // a name with "\" or "\." at its end is a folder's, never a file's
      {L"FIX.PAT\\", work, L"\\\\?\\C:\\WORK\\FIX.PAT\\"},
      {L"SUB/.", work, L"\\\\?\\C:\\WORK\\SUB\\"},
      {L"SUB\\\\", work, L"\\\\?\\C:\\WORK\\SUB\\"},
      {L"..\\FIX.PAT", work, L"\\\\?\\C:\\FIX.PAT"},
      {L"..\\..\\..\\FIX.PAT", work, L"\\\\?\\C:\\FIX.PAT"},  // never above the root
      {L".", work, L"\\\\?\\C:\\WORK"},
      {L"..", L"C:\\", L"\\\\?\\C:\\"},
      {L"FIX.PAT", L"C:\\", L"\\\\?\\C:\\FIX.PAT"},
      {L"\\FIX.PAT", work, L"\\\\?\\C:\\FIX.PAT"},  // the root of the folder's drive
      {L"D:\\X\\FIX.PAT", work, L"\\\\?\\D:\\X\\FIX.PAT"},
      {L"d:/x/../FIX.PAT", work, L"\\\\?\\d:\\FIX.PAT"},
      {L"D:FIX.PAT", L"D:\\OTHER", L"\\\\?\\D:\\OTHER\\FIX.PAT"},  // that drive's folder given
      {L"\\\\SERVER\\SHARE\\DIR\\FIX.PAT", work, L"\\\\?\\UNC\\SERVER\\SHARE\\DIR\\FIX.PAT"},
      {L"//SERVER/SHARE/../FIX.PAT", work, L"\\\\?\\UNC\\SERVER\\SHARE\\FIX.PAT"},
      {L"FIX.PAT", share, L"\\\\?\\UNC\\SERVER\\SHARE\\WORK\\FIX.PAT"},
      {L"\\FIX.PAT", share, L"\\\\?\\UNC\\SERVER\\SHARE\\FIX.PAT"},
      {L"..\\..\\FIX.PAT", share, L"\\\\?\\UNC\\SERVER\\SHARE\\FIX.PAT"},
      {L"FIX.PAT", L"\\\\?\\C:\\WORK", L"\\\\?\\C:\\WORK\\FIX.PAT"},
      {L"FIX.PAT", L"\\\\?\\UNC\\SERVER\\SHARE", L"\\\\?\\UNC\\SERVER\\SHARE\\FIX.PAT"},
      {L"\\\\?\\C:\\A\\..\\B. ", work, L"\\\\?\\C:\\A\\..\\B. "},  // already as written
      // the "\\.\" kind on a drive or a share is that path, read as one of the usual kind
      {L"\\\\.\\C:\\A\\..\\FIX.PAT", work, L"\\\\?\\C:\\FIX.PAT"},
      {L"//?/d:/x/FIX.PAT", work, L"\\\\?\\d:\\x\\FIX.PAT"},
      {L"\\\\.\\UNC\\SERVER\\SHARE\\..\\FIX.PAT", work, L"\\\\?\\UNC\\SERVER\\SHARE\\FIX.PAT"},
      {L"\\\\.\\pipe\\NAME", work, L"\\\\.\\pipe\\NAME"},  // no file's: as written, for the guard
      {long_name + L"\\" + long_name, work, L"\\\\?\\C:\\WORK\\" + long_name + L"\\" + long_name},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(VerbatimPath(c.path, c.folder)), Shown(c.verbatim))
        << Shown(c.path) << " in " << Shown(c.folder);
  }
}

TEST(Win32PathsTest, TheParentOfAPathIsItsFolderAndARootIsItsOwn) {
  EXPECT_EQ(ParentOf(L"\\\\?\\C:\\WORK\\A.EXE"), L"\\\\?\\C:\\WORK");
  EXPECT_EQ(ParentOf(L"\\\\?\\C:\\A.EXE"), L"\\\\?\\C:\\");
  EXPECT_EQ(ParentOf(L"\\\\?\\C:\\"), L"\\\\?\\C:\\");
  EXPECT_EQ(ParentOf(L"\\\\?\\UNC\\S\\SH\\A.EXE"), L"\\\\?\\UNC\\S\\SH\\");
  EXPECT_EQ(ParentOf(L"\\\\?\\UNC\\S\\SH\\D\\A.EXE"), L"\\\\?\\UNC\\S\\SH\\D");
}

TEST(Win32PathsTest, AFileLiesInsideAFolderOnlyBelowItsFinalPath) {
  const struct {
    std::wstring folder;
    std::wstring file;
    bool inside;
  } cases[] = {
      {L"\\\\?\\C:\\Work", L"\\\\?\\C:\\Work\\A.EXE", true},
      {L"\\\\?\\C:\\Work", L"\\\\?\\C:\\Work\\SUB\\A.EXE", true},
      {L"\\\\?\\C:\\Work\\", L"\\\\?\\C:\\Work\\A.EXE", true},
      {L"\\\\?\\C:\\WORK", L"\\\\?\\c:\\work\\a.exe", true},  // letter case does not count
      {L"C:\\Work", L"\\\\?\\C:\\Work\\A.EXE", true},         // the usual form is the same path
      {L"\\\\?\\C:\\", L"\\\\?\\C:\\A.EXE", true},
      {L"\\\\?\\C:\\Work", L"\\\\?\\C:\\Workshop\\A.EXE", false},  // a longer name, not below
      {L"\\\\?\\C:\\Work", L"\\\\?\\C:\\A.EXE", false},
      {L"\\\\?\\C:\\Work", L"\\\\?\\C:\\Work", false},  // the folder itself
      {L"\\\\?\\C:\\Work", L"\\\\?\\D:\\Work\\A.EXE", false},
      {L"\\\\?\\C:\\Work\\Sub", L"\\\\?\\C:\\Work\\A.EXE", false},
      {L"\\\\?\\UNC\\Server\\Share\\Work", L"\\\\?\\UNC\\Server\\Share\\Work\\A.EXE", true},
      {L"\\\\Server\\Share\\Work", L"\\\\?\\UNC\\server\\share\\work\\A.EXE", true},
      {L"\\\\?\\UNC\\Server\\Share\\Work", L"\\\\?\\UNC\\Other\\Share\\Work\\A.EXE", false},
      {L"\\\\?\\UNC\\Server\\Share\\Work", L"\\\\?\\C:\\Server\\Share\\Work\\A.EXE", false},
      {L"\\\\?\\C:\\Server\\Share", L"\\\\?\\UNC\\C:\\Server\\Share\\A.EXE", false},
      {L"\\\\?\\Volume{1234}\\Work", L"\\\\?\\Volume{1234}\\Work\\A.EXE", true},
      // Short names: the same form on both sides matches; a short and a long one never do.
      {L"\\\\?\\C:\\PROGRA~1\\Work", L"\\\\?\\C:\\PROGRA~1\\Work\\A.EXE", true},
      {L"C:\\PROGRA~1\\Work", L"\\\\?\\C:\\Program Files\\Work\\A.EXE", false},
      {L"", L"\\\\?\\C:\\A.EXE", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiesInside(c.folder, c.file), c.inside) << Shown(c.file) << " in " << Shown(c.folder);
  }
}

}  // namespace
}  // namespace mendex
