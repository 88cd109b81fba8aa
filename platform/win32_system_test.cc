#include "platform/win32_system.h"

// clang-format off
#include <windows.h>
// clang-format on
#undef DeleteFile
#undef ReplaceFile

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/failure.h"
#include "testing/busy_file.h"
#include "testing/mendex_process.h"
#include "testing/temp_dir.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::TempDir;

using Access = Files::Access;
using Scope = Files::Scope;

constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The host's name of a path under Wine (a Windows program has none to give); empty elsewhere.
std::string UnixName(const std::string& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return {};
  char* unix_name = to_unix(std::filesystem::path(path).wstring().c_str());
  if (unix_name == nullptr) return {};
  const std::string name = unix_name;
  HeapFree(GetProcessHeap(), 0, unix_name);
  return name;
}

// Starts a program of the host under Wine: `command` is its command line, the program first.
bool StartOnHost(const std::wstring& program, std::wstring command) {
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &start, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Waits up to five seconds for `done`: Wine keeps no exit status of a host program.
template <typename Done>
bool AwaitHost(Done done) {
  for (int tries = 0; tries < 100 && !done(); ++tries) Sleep(50);
  return done();
}

std::wstring Quoted(const std::string& text) {
  return L"\"" + std::filesystem::path(text).wstring() + L"\"";
}

// Symbolic links of a test's folder to existing files (a path of the folder's, or a full
// one): on Windows symbolic links, where the user may make them; under Wine, which makes none,
// links of the host, which Wine shows as the files they lead to. They are removed before the
// folders are: Wine cannot see a link of the host that leads nowhere, and removes the file a
// link leads to, not the link.
class Links {
 public:
  explicit Links(const TempDir& dir) : dir_(dir) {}
  ~Links() {
    for (const auto& [name, target] : made_) {
      if (host_) {
        const std::string host_link = UnixName(dir_.path() + "\\" + name);
        StartOnHost(L"Z:\\bin\\rm", L"Z:\\bin\\rm -f " + Quoted(host_link));
        AwaitHost([&] { return !Visible(name); });
      } else {
        RemoveDirectoryW(Path(name).c_str()) || DeleteFileW(Path(name).c_str());
      }
    }
  }

  // Makes `name` a link to `target`; false where no link can be made.
  bool Make(const std::string& target, const std::string& name) {
    const DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!host_ &&
        CreateSymbolicLinkW(Path(name).c_str(), std::filesystem::path(target).wstring().c_str(),
                            kUnprivileged) &&
        Visible(name)) {
      made_.emplace_back(name, target);
      return true;
    }
    const bool full = target.size() > 1 && target[1] == ':';
    const std::string host_link = UnixName(dir_.path() + "\\" + name);
    const std::string host_target = full ? UnixName(target) : target;
    if (host_link.empty() || host_target.empty()) return false;
    host_ = true;
    if (!StartOnHost(L"Z:\\bin\\ln",
                     L"Z:\\bin\\ln -s " + Quoted(host_target) + L" " + Quoted(host_link)) ||
        !AwaitHost([&] { return Visible(name); })) {
      return false;
    }
    made_.emplace_back(name, target);
    return true;
  }

 private:
  std::wstring Path(const std::string& name) const {
    return std::filesystem::path(dir_.path() + "\\" + name).wstring();
  }
  bool Visible(const std::string& name) const {
    return GetFileAttributesW(Path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  const TempDir& dir_;
  bool host_ = false;  // the links are the host's, under Wine
  std::vector<std::pair<std::string, std::string>> made_;
};

// How an open that must fail failed: its number and its words; number 0 when it opened.
PlatformFailure OpenEnding(Win32System& system, const std::string& path,
                           Access access = Access::kReadWrite, Scope scope = Scope::kInsideFolder) {
  try {
    system.CloseFile(system.OpenFile(path, access, scope).handle, false);
  } catch (const PlatformFailure& failure) {
    return failure;
  }
  return {0, {}, {}};
}

TEST(Win32SystemTest, OpenFailuresCarryTheirNumbers) {
  TempDir dir;
  dir.MakeFolder("DIR");
  Win32System system(dir.path());
  EXPECT_EQ(OpenEnding(system, "NOSUCH\\FIX.PAT").number, kPathNotFound);
  EXPECT_EQ(OpenEnding(system, "DIR").number, kAccessDenied);
  EXPECT_EQ(OpenEnding(system, std::string("A\0B", 3), Access::kReadWriteProbe).number,
            kAccessDenied);
  EXPECT_EQ(OpenEnding(system, "GONE.PAT", Access::kRead).number, kFileNotFound);
  // A name with "\" at its end is a folder's: as POSIX has it, a file is then not a folder
  // (76), and a folder is not a regular file (75).
  dir.Write("FIX.PAT", "END");
  EXPECT_EQ(OpenEnding(system, "FIX.PAT\\", Access::kReadOrProbe).number, kPathNotFound);
  EXPECT_EQ(OpenEnding(system, "FIX.PAT\\.", Access::kRead).number, kPathNotFound);
  EXPECT_EQ(OpenEnding(system, "DIR\\", Access::kReadOrProbe).number, kAccessDenied);
  dir.Remove("FIX.PAT");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"DIR"});
}

TEST(Win32SystemTest, TheDevicesOfEveryFolderAreNeverOpened) {
  TempDir dir;
  Win32System system(dir.path());
  // With a colon, an extension or blanks after it, the console's own names, and COM2 with the
  // superscript 2 of code page 437: each would open the device, not a file.
  for (const std::string name :
       {"NUL",      "nul",    "CON",      "con.exe",      "Aux.pat",     "PRN",       "COM1",
        "com9.exe", "LPT1",   "NUL .EXE", "C:\\DIR\\NUL", "CON:",        "COM1:",     "NUL:",
        "nul  ",    "CONIN$", "CONOUT$",  "COM\xfd",      "COM\xfd.EXE", "\\\\.\\NUL"}) {
    for (const Access access : {Access::kReadWriteProbe, Access::kRead}) {
      const PlatformFailure ending = OpenEnding(system, name, access);
      EXPECT_EQ(ending.number, kAccessDenied) << name;
      EXPECT_EQ(ending.reason, "the name is a device, not a regular file") << name;
    }
  }
  // Names that only begin like one are files like any other: probed, and made.
  for (const std::string name : {"COM0.EXE", "COM10.EXE", "CONSOLE.EXE", "NULL.EXE", "LPT.EXE"}) {
    EXPECT_EQ(system.OpenFile(name, Access::kReadWriteProbe, Scope::kInsideFolder).handle,
              Files::kNoFile)
        << name;
    const Files::OpenedFile file = system.OpenFile(name, Access::kCreateNew, Scope::kInsideFolder);
    EXPECT_TRUE(file.created) << name;
    system.CloseFile(file.handle, false);
  }
  EXPECT_EQ(dir.Names().size(), 5u);
}

TEST(Win32SystemTest, NamesAreOpenedAsWritten) {
  TempDir dir;
  dir.Write("FIX.PAT", "the patch");
  dir.MakeFolder("SUB");
  dir.Write("SUB\\LINKFIX.PAT", "the other");
  Win32System system(dir.path());
  // Windows drops a blank or a dot at the end of a name: these would be FIX.PAT and
  // SUB\LINKFIX.PAT. As written, they are names of their own, which are not there.
  for (const std::string name : {"FIX.PAT ", "FIX.PAT.", "SUB\\LINKFIX.PAT.", "SUB/LINKFIX.PAT "}) {
    EXPECT_EQ(OpenEnding(system, name, Access::kRead).number, kFileNotFound) << name;
    EXPECT_EQ(system.OpenFile(name, Access::kReadOrProbe, Scope::kAnyPath).handle, Files::kNoFile)
        << name;
    const Files::OpenedFile made = system.OpenFile(name, Access::kCreateNew, Scope::kAnyPath);
    EXPECT_TRUE(made.created) << name;
    EXPECT_EQ(system.FileSize(made.handle), 0) << name;
    system.CloseFile(made.handle, false);
    system.DeleteFile(name, made.identity);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"FIX.PAT", "SUB"}));
  EXPECT_EQ(dir.Read("FIX.PAT"), "the patch");
  EXPECT_EQ(dir.Read("SUB\\LINKFIX.PAT"), "the other");

  // A path of more than 260 characters, which only a name of the \\?\ kind reaches (the test
  // makes and removes its folders through such names too).
  const std::wstring top = L"\\\\?\\" + std::filesystem::absolute(dir.path()).wstring();
  std::string deep;
  std::vector<std::wstring> folders;
  for (int i = 0; i < 6; ++i) {
    deep += std::string(50, static_cast<char>('A' + i)) + "\\";
    folders.push_back(top + L"\\" + std::filesystem::path(deep).wstring());
    ASSERT_TRUE(CreateDirectoryW(folders.back().c_str(), nullptr));
  }
  ASSERT_GT(folders.back().size(), 300u);
  const Files::OpenedFile deep_file =
      system.OpenFile(deep + "FIX.PAT", Access::kCreateNew, Scope::kAnyPath);
  EXPECT_TRUE(deep_file.created);
  system.WriteAt(deep_file.handle, 0, "MZ");
  system.CloseFile(deep_file.handle, true);
  EXPECT_EQ(system.ListDirectory(deep), std::vector<std::string>{"FIX.PAT"});
  EXPECT_TRUE(DeleteFileW((folders.back() + L"FIX.PAT").c_str()));
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    EXPECT_TRUE(RemoveDirectoryW(folder->c_str()));
  }
}

TEST(Win32SystemTest, ANameWindowsRefusesIsOneNoFileHas) {
  TempDir dir;
  Win32System system(dir.path());
  // A tab, "?", "*", "<", ">", "|" and a quote are in no name of a file. The patch file's name
  // (kReadOrProbe) and a target's (kReadWriteProbe) count as missing, and nothing is made; a
  // file to read is not there; a folder of such a name is not there either.
  for (const std::string name : {"FIX\t.PAT", "?", "FIX*.PAT", "A<B", "A>B", "A|B", "A\"B"}) {
    for (const Access access : {Access::kReadOrProbe, Access::kReadWriteProbe}) {
      EXPECT_EQ(system.OpenFile(name, access, Scope::kInsideFolder).handle, Files::kNoFile) << name;
    }
    EXPECT_EQ(OpenEnding(system, name, Access::kRead).number, kFileNotFound) << name;
    EXPECT_EQ(OpenEnding(system, name + "\\FIX.PAT", Access::kReadOrProbe).number, kPathNotFound)
        << name;
    EXPECT_EQ(OpenEnding(system, "NOSUCH\\" + name, Access::kReadOrProbe).number, kPathNotFound)
        << name;
    system.DeleteFile(name, {});  // no file to delete, and no failure
  }
  EXPECT_EQ(system.ListDirectory("A?B"), std::vector<std::string>{});
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

TEST(Win32SystemTest, AFileOpenForWritingIsSharedForReadingOnly) {
  TempDir dir;
  dir.Write("A.EXE", "0123456789");
  const std::wstring path = std::filesystem::path(dir.path() + "\\A.EXE").wstring();
  Win32System system(dir.path());
  {
    // Another program writes the file, and lets others read and write it too (a log, an
    // editor): the program does not write it meanwhile.
    const HANDLE writer =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const PlatformFailure ending = OpenEnding(system, "A.EXE", Access::kReadWrite);
    EXPECT_EQ(ending.number, kAccessDenied);
    EXPECT_NE(ending.reason.find(testing::BusyFile::kReason), std::string::npos) << ending.reason;
    EXPECT_EQ(OpenEnding(system, "A.EXE", Access::kRead).number, 0);  // reading is no harm
    CloseHandle(writer);
  }
  // While the program writes it, no other program can write it, or cut it short; it can read.
  const Files::OpenedFile file = system.OpenFile("A.EXE", Access::kReadWrite, Scope::kInsideFolder);
  const HANDLE other = CreateFileW(path.c_str(), GENERIC_WRITE, kShareEverything, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  std::error_code refused;
  std::filesystem::resize_file(path, 3, refused);
  EXPECT_TRUE(refused);
  EXPECT_EQ(dir.Read("A.EXE"), "0123456789");
  // Nor rename it away for another file to take its name.
  EXPECT_FALSE(MoveFileExW(path.c_str(), (path + L".MOVED").c_str(), 0));
  EXPECT_TRUE(dir.Exists("A.EXE"));
  // The program's own second open for writing (a P line that names one file twice) shares it.
  const Files::OpenedFile again =
      system.OpenFile("A.EXE", Access::kReadWrite, Scope::kInsideFolder);
  EXPECT_EQ(again.identity, file.identity);
  system.WriteAt(again.handle, 0, "ab");
  char bytes[2];
  EXPECT_EQ(system.ReadAt(file.handle, 0, bytes, 2), 2u);
  EXPECT_EQ(std::string(bytes, 2), "ab");
  system.CloseFile(again.handle, true);
  system.WriteAt(file.handle, 8, "yz");
  system.CloseFile(file.handle, true);
  EXPECT_EQ(dir.Read("A.EXE"), "ab234567yz");
}

TEST(Win32SystemTest, ALinkIsFollowedOnlyToAFileInsideTheFolder) {
  TempDir elsewhere;  // made first and removed last: no link of `dir` is left leading nowhere
  TempDir dir;
  elsewhere.Write("OUTSIDE.EXE", "theirs");
  dir.Write("B.EXE", "ours");
  dir.Write("MISSING.EXE", "");
  Links links(dir);
  if (!links.Make(elsewhere.path() + "\\OUTSIDE.EXE", "OUT.EXE") ||
      !links.Make("B.EXE", "IN.EXE") || !links.Make("MISSING.EXE", "NOWHERE.EXE")) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  dir.Remove("MISSING.EXE");
  // The folder as given, and as its short name, which a Command Prompt may have as the current
  // one: what counts is where the files are, not how they were named.
  wchar_t short_name[MAX_PATH];
  const std::wstring long_name = std::filesystem::path(dir.path()).wstring();
  const DWORD length = GetShortPathNameW(long_name.c_str(), short_name, MAX_PATH);
  std::vector<std::string> folders = {dir.path()};
  if (length > 0 && length < MAX_PATH && std::wstring(short_name) != long_name) {
    folders.push_back(std::filesystem::path(std::wstring(short_name, length)).string());
  }
  for (const std::string& folder : folders) {
    Win32System system(folder);
    for (const Access access : {Access::kReadWrite, Access::kRead, Access::kReadWriteProbe}) {
      const PlatformFailure ending = OpenEnding(system, "OUT.EXE", access);
      EXPECT_EQ(ending.number, kAccessDenied) << folder;
      EXPECT_EQ(ending.reason, "a symbolic link on the way leads out of the current folder");
    }
    const Files::OpenedFile in =
        system.OpenFile("IN.EXE", Access::kReadWrite, Scope::kInsideFolder);
    char bytes[4];
    EXPECT_EQ(system.ReadAt(in.handle, 0, bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "ours") << folder;
    system.CloseFile(in.handle, false);
    // The patch file, which the user named, may be anywhere.
    const Files::OpenedFile named = system.OpenFile("OUT.EXE", Access::kRead, Scope::kAnyPath);
    system.CloseFile(named.handle, false);
    // A link that leads nowhere counts as missing, and nothing is made through it.
    EXPECT_EQ(system.OpenFile("NOWHERE.EXE", Access::kReadWriteProbe, Scope::kInsideFolder).handle,
              Files::kNoFile)
        << folder;
  }
  EXPECT_EQ(elsewhere.Read("OUTSIDE.EXE"), "theirs");
  EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"OUTSIDE.EXE"});
  EXPECT_FALSE(dir.Exists("MISSING.EXE"));
  dir.Write("MISSING.EXE", "");  // for the link to it to be seen, and removed
}

TEST(Win32SystemTest, AFileInUseIsRefusedForWritingAndStillRead) {
  TempDir dir;
  dir.Write("A.EXE", "MZ");
  const testing::BusyFile busy(dir.path() + "\\A.EXE");
  ASSERT_TRUE(busy.busy());
  Win32System system(dir.path());
  const PlatformFailure ending = OpenEnding(system, "A.EXE", Access::kReadWrite);
  EXPECT_EQ(ending.number, kAccessDenied);
  EXPECT_NE(ending.reason.find(testing::BusyFile::kReason), std::string::npos) << ending.reason;
  const Files::OpenedFile read = system.OpenFile("A.EXE", Access::kRead, Scope::kInsideFolder);
  char bytes[2];
  EXPECT_EQ(system.ReadAt(read.handle, 0, bytes, 2), 2u);
  system.CloseFile(read.handle, false);
  EXPECT_EQ(dir.Read("A.EXE"), "MZ");
}

TEST(Win32SystemTest, WritesLandAtTheirOffsetsAndTheLengthIsTheFiles) {
  TempDir dir;
  dir.Write("A.EXE", "0123456789");
  Win32System system(dir.path());
  const Files::OpenedFile file = system.OpenFile("A.EXE", Access::kReadWrite, Scope::kInsideFolder);
  system.WriteAt(file.handle, 3, "xyz");
  EXPECT_EQ(system.FileSize(file.handle), 10);
  char tail[8];
  EXPECT_EQ(system.ReadAt(file.handle, 8, tail, sizeof tail), 2u);  // short at the end
  system.CloseFile(file.handle, true);
  EXPECT_EQ(dir.Read("A.EXE"), "012xyz6789");
}

TEST(Win32SystemTest, ListsTheFolderInCodePage437AndLeavesOutWhatItCannotHold) {
  TempDir dir;
  dir.Write("\x84x.exe", "");  // a small a-umlaut
  // A name with a character code page 437 lacks, made through the wide API.
  const std::wstring greek = std::filesystem::path(dir.path()).wstring() + L"\\\u03bb.exe";
  const HANDLE made = CreateFileW(greek.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  Win32System system(dir.path());
  EXPECT_EQ(system.ListDirectory("."), std::vector<std::string>{"\x84x.exe"});
}

// The names the issue of Windows's own reading lists, given to the program itself: each has the
// outcome it has on Linux (a file that is not there), or is refused as the device it is.
TEST(Win32ProgramTest, NamesWindowsWouldReadItsOwnWayGiveTheOutcomeOfLinux) {
  TempDir dir;
  dir.Write("FIX.PAT", "END\r\n");
  dir.MakeFolder("SUB");
  dir.Write("SUB\\LINKFIX.PAT", "END\r\n");
  const std::string banner = testing::Lines({"Korvex Patch Program Version 1.1", ""});
  // Windows would open FIX.PAT and SUB\LINKFIX.PAT for the first two, and refuse the others.
  for (const std::string name : {"fix.pat ", "sub\\linkfix.pat.", "fix\t.pat", "/?", "fix?.pat"}) {
    const testing::ProcessResult result = testing::RunMendexProcess(dir.path(), {name});
    EXPECT_EQ(result.output, banner +
                                 testing::Lines({"The patch file " + UpperCased(name) +
                                                     " does not exist in the current directory!",
                                                 "You must place it there if it is to be used."}) +
                                 testing::Terminated())
        << name;
    EXPECT_EQ(result.exit_status, 1) << name;
  }
  for (const std::string name :
       {"CON:", "CONIN$", "CONOUT$", "COM1:", "NUL:", "COM\xfd", "nul .pat"}) {
    const testing::ProcessResult result = testing::RunMendexProcess(dir.path(), {name});
    EXPECT_EQ(result.output, banner + testing::ErrorReport(75)) << name;
    EXPECT_EQ(result.errors,
              "mendex: " + name + ": error 75: the name is a device, not a regular file\n")
        << name;
    EXPECT_EQ(result.exit_status, 2) << name;
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"FIX.PAT", "SUB"}));
}

// A named pipe of the test's own, which tells whether any program opened it: a program that
// opens a name of the device namespaces would reach it as its client.
class PipeServer {
 public:
  explicit PipeServer(const std::wstring& name)
      : pipe_(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                               PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr)) {}
  ~PipeServer() {
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  }
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  bool made() const { return pipe_ != INVALID_HANDLE_VALUE; }
  // Whether a client has come since the pipe was made: a connection now would be pending.
  bool ReachedByAClient() {
    OVERLAPPED waiting{};
    waiting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const bool connected = ConnectNamedPipe(pipe_, &waiting) != 0;
    const DWORD error = GetLastError();
    if (!connected && error == ERROR_IO_PENDING) CancelIo(pipe_);
    CloseHandle(waiting.hEvent);
    return connected || error != ERROR_IO_PENDING;
  }

 private:
  HANDLE pipe_;
};

// Every name of the device namespaces that is no path on a drive or a share is refused before
// it is opened, by both programs and as the folder of -C: a named pipe (which a run could once
// reach as its client), a disk, a volume. A path on a drive is a file's like any other, of the
// verbatim kind and of the device kind alike.
TEST(Win32ProgramTest, TheDeviceNamespacesAreRefusedWholeBeforeAnythingIsOpened) {
  TempDir dir;
  dir.Write("FIX.PAT", "END\r\n");
  const std::string pipe = "mendex-test-" + std::to_string(GetCurrentProcessId());
  PipeServer server(L"\\\\.\\pipe\\" + std::filesystem::path(pipe).wstring());
  ASSERT_TRUE(server.made());
  const std::string device = "the name is a device, not a regular file";
  const std::string banner = testing::Lines({"Korvex Patch Program Version 1.1", ""});
  for (const std::string& name : std::vector<std::string>{
           "\\\\?\\pipe\\" + pipe, "\\\\.\\pipe\\" + pipe, "//?/pipe/" + pipe, "\\\\?\\PIPE\\",
           "\\\\?\\UNC\\.\\pipe\\" + pipe, "\\\\?\\PhysicalDrive0",
           "\\\\?\\C:", "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\FIX.PAT",
           "\\\\?\\GLOBALROOT\\Device\\Null", "\\\\?\\" + dir.path().substr(0, 2) + "FIX.PAT"}) {
    SCOPED_TRACE(name);
    const testing::ProcessResult run = testing::RunMendexProcess(dir.path(), {name});
    EXPECT_EQ(run.output, banner + testing::ErrorReport(75));
    EXPECT_EQ(run.errors, "mendex: " + name + ": error 75: " + device + "\n");
    EXPECT_EQ(run.exit_status, 2);
    const testing::ProcessResult check = testing::RunMendexProcess(
        dir.path(), {"--check", name}, "", testing::ProcessOptions::Of(MENDEX_MAKE_BINARY));
    EXPECT_NE(check.output.find(device), std::string::npos) << check.output;
    EXPECT_EQ(check.exit_status, 1);
    const testing::ProcessResult folder = testing::RunMendexProcess(dir.path(), {"-C", name, "X"});
    EXPECT_EQ(folder.errors, "mendex: -C " + name + ": cannot enter the folder: " + device + "\n");
    EXPECT_EQ(folder.exit_status, 2);
  }
  EXPECT_FALSE(server.ReachedByAClient());
  const std::string full = std::filesystem::absolute(dir.path()).string();
  for (const std::string& name :
       std::vector<std::string>{"\\\\?\\" + full + "\\FIX.PAT", "\\\\.\\" + full + "\\FIX.PAT"}) {
    const testing::ProcessResult run = testing::RunMendexProcess(dir.path(), {name});
    EXPECT_EQ(run.exit_status, 0) << name << "\n" << run.output << run.errors;
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"FIX.PAT"});
}

// A path dropped onto the program from a folder whose name code page 437 cannot hold: both
// programs refuse it as a command line that cannot be read, and name it as the console shows it,
// with the character that is the cause; every control character of it shown as "?".
TEST(Win32ProgramTest, AnArgumentCodePage437CannotHoldIsNamedAndRefused) {
  TempDir dir;
  const std::string lukasz = "C:\\Users\\\xc5\x81ukasz\\LINKFIX.PAT";  // an L with a stroke
  const std::string escape = "A\x1b[2J\xf0\x9f\x98\x80.PAT";           // ESC, and a smiling face
  const struct {
    std::vector<std::string> arguments;
    std::string shown;
    std::string character;
  } cases[] = {
      {{lukasz}, lukasz, "\xc5\x81"},
      {{"-y", "FIX.PAT", lukasz}, lukasz, "\xc5\x81"},
      {{escape}, "A?[2J\xf0\x9f\x98\x80.PAT", "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    for (const char* program : {MENDEX_BINARY, MENDEX_MAKE_BINARY}) {
      testing::ProcessOptions options = testing::ProcessOptions::Of(program);
      options.arguments_in_utf8 = true;
      const testing::ProcessResult result =
          testing::RunMendexProcess(dir.path(), c.arguments, "", options);
      const std::string name = std::filesystem::path(program).stem().string();
      EXPECT_EQ(result.errors, name + ": " + c.shown + ": the argument holds " + c.character +
                                   ", a character that code page 437, the patch files' own, "
                                   "cannot hold: name the file by a path without it\n");
      EXPECT_EQ(result.output, "") << name;
      EXPECT_EQ(result.exit_status, 2) << name;
    }
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

// The optional header of the program `path`: what the loader reads first.
IMAGE_OPTIONAL_HEADER64 OptionalHeaderOf(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  IMAGE_NT_HEADERS64 nt{};
  IMAGE_DOS_HEADER dos{};
  if (bytes.size() < sizeof dos) return nt.OptionalHeader;
  std::memcpy(&dos, bytes.data(), sizeof dos);
  if (static_cast<std::size_t>(dos.e_lfanew) + sizeof nt > bytes.size()) return nt.OptionalHeader;
  std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
  return nt.OptionalHeader;
}

// The manifest of the program `path`, as Windows reads it when it starts the program; empty
// without one.
std::string ManifestOf(const std::wstring& path) {
  const HMODULE image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (image == nullptr) return {};
  const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  const std::string manifest =
      found == nullptr
          ? std::string()
          : std::string(static_cast<const char*>(LockResource(LoadResource(image, found))),
                        SizeofResource(image, found));
  FreeLibrary(image);
  return manifest;
}

// What Explorer and the loader read of each program before it runs: its version, its copyright,
// the oldest Windows it runs on (the header's) and its manifest (long paths, the Windows
// versions it is made for).
TEST(Win32ProgramTest, BothProgramsCarryTheirVersionAndAManifest) {
  for (const std::string program : {MENDEX_BINARY, MENDEX_MAKE_BINARY}) {
    const std::wstring path = std::filesystem::path(testing::HostPath(program)).wstring();
    DWORD ignored = 0;
    std::vector<char> version(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(version.empty()) << program;
    ASSERT_TRUE(
        GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(1, 1))) << program;  // 1.1
    EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(MAKELONG(1, 1))) << program;
    auto text = [&](const wchar_t* name) {
      wchar_t* value = nullptr;
      const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
      return VerQueryValueW(version.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)
                 ? std::filesystem::path(std::wstring(value)).string()
                 : std::string();
    };
    EXPECT_EQ(text(L"FileVersion"), "1.1");
    EXPECT_EQ(text(L"ProductVersion"), "1.1");
    EXPECT_EQ(text(L"LegalCopyright").rfind("Copyright (c) 2026 the mendex authors", 0), 0u);
    EXPECT_EQ(text(L"OriginalFilename"), std::filesystem::path(program).filename().string());

    const IMAGE_OPTIONAL_HEADER64 header = OptionalHeaderOf(path);
    EXPECT_EQ(header.MajorOperatingSystemVersion, 6);  // Windows 7: 6.1
    EXPECT_EQ(header.MinorOperatingSystemVersion, 1);
    EXPECT_EQ(header.MajorSubsystemVersion, 6);
    EXPECT_EQ(header.MinorSubsystemVersion, 1);
    const std::string manifest = ManifestOf(path);
    EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos);
    EXPECT_NE(manifest.find("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"), std::string::npos);  // 7
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);  // 10
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  }
}

}  // namespace
}  // namespace mendex
