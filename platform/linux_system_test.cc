#include "platform/linux_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "testing/ending.h"
#include "testing/temp_dir.h"

namespace mendex {
namespace {

using testing::EndingOf;
using testing::TempDir;

using Access = Files::Access;
using Scope = Files::Scope;

int OpenFailure(LinuxSystem& system, const std::string& path,
                Access access = Access::kReadWriteProbe, Scope scope = Scope::kAnyPath) {
  return EndingOf([&] {
           const int handle = system.OpenFile(path, access, scope).handle;
           if (handle != Files::kNoFile) system.CloseFile(handle, false);
         })
      .failure;
}

// What a forked child ended with: its exit status, or 128 + the signal that ended it.
int WaitFor(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LinuxSystemTest, OpenFailuresCarryTheirNumbers) {
  TempDir dir;
  ASSERT_EQ(::mkdirat(dir.fd(), "DIR", 0755), 0);
  LinuxSystem system(dir.fd());
  EXPECT_EQ(OpenFailure(system, "NOSUCH/FIX.PAT"), kPathNotFound);
  EXPECT_EQ(OpenFailure(system, "DIR"), kAccessDenied);
  EXPECT_EQ(OpenFailure(system, std::string("A\0B", 3)), kAccessDenied);
  EXPECT_FALSE(dir.Exists("A"));
  for (const Access access : {Access::kRead, Access::kReadWrite}) {
    for (const Scope scope : {Scope::kAnyPath, Scope::kInsideFolder}) {
      EXPECT_EQ(OpenFailure(system, "GONE.PAT", access, scope), kFileNotFound);
    }
  }
  EXPECT_FALSE(dir.Exists("GONE.PAT"));
}

TEST(LinuxSystemTest, OnlyRegularFilesAreOpenedAndNoOpenWaits) {
  TempDir dir;
  LinuxSystem system(dir.fd());
  ASSERT_EQ(::mkfifoat(dir.fd(), "PIPE.PAT", 0600), 0);
  ASSERT_EQ(::symlinkat("PIPE.PAT", dir.fd(), "TOPIPE.PAT"), 0);
  ASSERT_EQ(::symlinkat("/dev/null", dir.fd(), "NULL.EXE"), 0);
  for (const std::string name : {"/dev/null", "NULL.EXE", "PIPE.PAT", "TOPIPE.PAT"}) {
    for (const Access access :
         {Access::kRead, Access::kReadWrite, Access::kReadOrProbe, Access::kReadWriteProbe}) {
      EXPECT_EQ(OpenFailure(system, name, access), kAccessDenied) << name;
    }
  }
  for (const std::string name : {"PIPE.PAT", "TOPIPE.PAT"}) {
    EXPECT_EQ(OpenFailure(system, name, Access::kReadWrite, Scope::kInsideFolder), kAccessDenied);
  }
  struct stat info;
  EXPECT_EQ(::stat("/dev/null", &info), 0);
}

// The ways a name of the folder can lead: to a file inside, through links that stay inside, or
// out of it.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    dir_.Write("B.EXE", "inside");
    elsewhere_.Write("OUTSIDE.EXE", "outside");
    ::mkdirat(dir_.fd(), "SUB", 0755);
    dir_.Write("SUB/C.EXE", "below");
    Link("B.EXE", "SIBLING.EXE");           // to another file of the folder
    Link("SIBLING.EXE", "CHAIN.EXE");       // through a link that stays inside
    Link("SUB/C.EXE", "DOWN.EXE");          // into a folder below
    Link("SUB/../B.EXE", "UPANDDOWN.EXE");  // out of that folder and back
    Link(elsewhere_.path() + "/OUTSIDE.EXE", "ABSOLUTE.EXE");
    Link("../" + Last(elsewhere_.path()) + "/OUTSIDE.EXE", "RELATIVE.EXE");
    Link("ABSOLUTE.EXE", "TOOUTSIDE.EXE");  // a link inside that leads to one out
    Link("/proc/self/cwd/B.EXE", "PROC.EXE");
    Link(elsewhere_.path() + "/MISSING.EXE", "NOWHEREOUT.EXE");
    Link("MISSING.EXE", "NOWHERE.EXE");
  }

  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlinkat(target.c_str(), dir_.fd(), name.c_str()), 0) << name;
  }
  static std::string Last(const std::string& path) { return path.substr(path.rfind('/') + 1); }

  // The bytes `name` leads to, opened for writing inside the folder, or its failure number.
  std::string Reached(LinuxSystem& system, const std::string& name) {
    std::string reached;
    const int failure =
        EndingOf([&] {
          const int handle = system.OpenFile(name, Access::kReadWrite, Scope::kInsideFolder).handle;
          char bytes[16];
          reached.assign(bytes, system.ReadAt(handle, 0, bytes, sizeof bytes));
          system.CloseFile(handle, false);
        }).failure;
    return failure != 0 ? "failure " + std::to_string(failure) : reached;
  }

  TempDir elsewhere_;  // made first, so that the folder is not inside it
  TempDir dir_;
};

TEST_F(LinkTest, ALinkIsFollowedOnlyWhileItStaysInsideTheFolder) {
  // What each name reaches with openat2's RESOLVE_BENEATH, and without it, where only links to
  // other entries of the folder are followed (nullptr: not tried).
  const struct {
    const char* name;
    const char* reached;
    const char* reached_without_openat2;
  } cases[] = {
      {"B.EXE", "inside", "inside"},
      {"SIBLING.EXE", "inside", "inside"},
      {"CHAIN.EXE", "inside", "inside"},
      {"DOWN.EXE", "below", "failure 75"},
      {"UPANDDOWN.EXE", "inside", "failure 75"},
      {"ABSOLUTE.EXE", "failure 75", "failure 75"},
      {"RELATIVE.EXE", "failure 75", "failure 75"},
      {"TOOUTSIDE.EXE", "failure 75", "failure 75"},
      {"PROC.EXE", "failure 75", "failure 75"},
      {"NOWHEREOUT.EXE", "failure 75", nullptr},
      {"NOWHERE.EXE", "failure 53", "failure 53"},
  };
  LinuxSystem system(dir_.fd());
  LinuxSystem without_openat2(dir_.fd());
  without_openat2.ResolveWithoutOpenat2();
  for (const auto& c : cases) {
    EXPECT_EQ(Reached(system, c.name), c.reached) << c.name;
    if (c.reached_without_openat2 != nullptr) {
      EXPECT_EQ(Reached(without_openat2, c.name), c.reached_without_openat2)
          << c.name << ", without openat2";
    }
  }
  // The user's own name for the patch file may lead anywhere.
  EXPECT_EQ(
      EndingOf([&] { system.OpenFile("ABSOLUTE.EXE", Access::kRead, Scope::kAnyPath); }).failure,
      0);
  EXPECT_EQ(elsewhere_.Read("OUTSIDE.EXE"), "outside");
}

TEST_F(LinkTest, ARefusedLinkSaysWhy) {
  LinuxSystem system(dir_.fd());
  try {
    system.OpenFile("ABSOLUTE.EXE", Access::kReadWriteProbe, Scope::kInsideFolder);
    FAIL() << "opened";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.number, kAccessDenied);
    EXPECT_EQ(failure.file, "ABSOLUTE.EXE");
    EXPECT_EQ(failure.reason, "a symbolic link on the way leads out of the current folder");
  }
}

TEST_F(LinkTest, NothingIsCreatedThroughALinkAndNoLinkIsDeleted) {
  for (const bool openat2 : {true, false}) {
    LinuxSystem system(dir_.fd());
    if (!openat2) system.ResolveWithoutOpenat2();
    const Files::OpenedFile nowhere =
        system.OpenFile("NOWHERE.EXE", Access::kReadWriteProbe, Scope::kInsideFolder);
    EXPECT_EQ(nowhere.handle, Files::kNoFile);
    EXPECT_FALSE(nowhere.created);
    EXPECT_FALSE(dir_.Exists("MISSING.EXE"));
    EXPECT_EQ(OpenFailure(system, "NOWHEREOUT.EXE", Access::kReadWriteProbe, Scope::kInsideFolder),
              kAccessDenied);
    EXPECT_FALSE(elsewhere_.Exists("MISSING.EXE"));
  }
  LinuxSystem system(dir_.fd());
  const Files::OpenedFile b = system.OpenFile("SIBLING.EXE", Access::kRead, Scope::kInsideFolder);
  system.CloseFile(b.handle, false);
  system.DeleteFile("SIBLING.EXE", b.identity);  // the link, not the file it leads to
  EXPECT_TRUE(dir_.Exists("SIBLING.EXE"));
  EXPECT_TRUE(dir_.Exists("B.EXE"));
}

TEST(LinuxSystemTest, WithoutUnnamedFilesAProbeMakesNoFileUnderTheNameItAsksAbout) {
  // Where the file system has no unnamed files, the probe's file has a name of its own: a kill
  // meanwhile leaves nothing under a target's name, and no file another program puts under it
  // can be the one deleted.
  TempDir dir;
  LinuxSystem system(dir.fd());
  system.WithoutUnnamedFiles();
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_DELETE), 0);
  const Files::OpenedFile probed =
      system.OpenFile("MISSING.EXE", Access::kReadWriteProbe, Scope::kInsideFolder);
  EXPECT_EQ(probed.handle, Files::kNoFile);
  std::vector<std::string> touched;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      touched.push_back(((event->mask & IN_CREATE) != 0 ? "create " : "delete ") +
                        std::string(event->name));
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  ASSERT_EQ(touched.size(), 2u);
  EXPECT_EQ(touched[0].rfind("create .mendex-probe-", 0), 0u) << touched[0];
  EXPECT_EQ(touched[1], "delete " + touched[0].substr(7));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
  // A folder that may not be written is told as the create would tell it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(OpenFailure(system, "MISSING.EXE", Access::kReadWriteProbe, Scope::kInsideFolder),
              kAccessDenied);
  }
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
}

TEST(LinuxSystemTest, HeldSignalsWaitUntilTheyAreReleased) {
  // Every signal that would end the process, held by the mask of the first holds and by the
  // handlers of the holds after them.
  for (const bool after_many_holds : {false, true}) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                    SIGVTALRM, SIGXCPU, SIGPWR, SIGRTMIN, SIGRTMAX}) {
      SCOPED_TRACE(std::to_string(signal_number) + (after_many_holds ? ", handlers" : ", mask"));
      TempDir dir;
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        struct rlimit no_core {};
        ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would leave a core behind
        LinuxSystem system(dir.fd());
        for (int hold = 0; after_many_holds && hold < 20; ++hold) {
          system.HoldSignals();
          system.ReleaseSignals();
        }
        system.HoldSignals();
        ::raise(signal_number);
        // Still here: the hold kept the signal back.
        const int marker = ::openat(dir.fd(), "HELD", O_CREAT | O_WRONLY, 0600);
        ::close(marker);
        system.ReleaseSignals();  // the program ends here, by the signal
        ::_exit(0);
      }
      EXPECT_EQ(WaitFor(child), 128 + signal_number);
      EXPECT_TRUE(dir.Exists("HELD"));
    }
  }
}

TEST(LinuxSystemTest, OutsideAHoldASignalTakesEffectAtOnceAndAnIgnoredOneStaysIgnored) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    LinuxSystem system;
    system.HoldSignals();  // the handlers are in place from here on
    system.ReleaseSignals();
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    ::_exit(0);
  }
  EXPECT_EQ(WaitFor(child), 128 + SIGTERM);
}

TEST(PrepareProcessTest, PutsDevNullWhereAStandardStreamIsClosedAndIgnoresSigxfsz) {
  // Each closed stream gets /dev/null, and an open one keeps what it has, whichever are closed.
  const std::vector<std::vector<int>> closings = {
      {STDIN_FILENO}, {STDIN_FILENO, STDERR_FILENO}, {STDOUT_FILENO}};
  for (const std::vector<int>& closed : closings) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct stat before[3];
      for (int fd = 0; fd < 3; ++fd) ::fstat(fd, &before[fd]);
      for (const int fd : closed) ::close(fd);
      PrepareProcess();
      struct stat null;
      bool ok = ::stat("/dev/null", &null) == 0;
      for (int fd = 0; fd < 3; ++fd) {
        struct stat now;
        const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        const struct stat& expected = was_closed ? null : before[fd];
        ok = ok && ::fstat(fd, &now) == 0 && now.st_ino == expected.st_ino &&
             now.st_dev == expected.st_dev;
      }
      ::raise(SIGXFSZ);
      ::raise(SIGPIPE);
      ::_exit(ok ? 0 : 1);
    }
    EXPECT_EQ(WaitFor(child), 0) << closed.size() << " closed, the first " << closed[0];
  }
}

TEST(LinuxSystemTest, TheLocaleSaysWhetherATerminalShowsUtf8) {
  for (const auto& [locale, utf8] : {std::pair{"C.UTF-8", 1}, std::pair{"C", 0}}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("LC_ALL", locale, 1);
      LinuxSystem system;
      ::_exit(system.TerminalShowsUtf8() ? 1 : 0);
    }
    EXPECT_EQ(WaitFor(child), utf8) << locale;
  }
}

TEST(LinuxSystemTest, AReadOnlyFileIsAccessDeniedForWritingAndOpensForReading) {
  TempDir dir;
  dir.Write("RO.PAT", "END");
  ASSERT_EQ(::fchmodat(dir.fd(), "RO.PAT", 0444, 0), 0);
  ASSERT_EQ(::fchmod(dir.fd(), 0755), 0);
  // Root may write to any file: the opens are tried in a child that runs as an ordinary user.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(100);
    LinuxSystem system(dir.fd());
    const bool refused = OpenFailure(system, "RO.PAT", Access::kReadWrite) == kAccessDenied;
    const bool read = OpenFailure(system, "RO.PAT", Access::kReadOrProbe) == 0;
    ::_exit(refused && read ? 0 : 1);
  }
  EXPECT_EQ(WaitFor(child), 0);
  EXPECT_EQ(dir.Read("RO.PAT"), "END");
}

TEST(LinuxSystemTest, ReadsComeFromTheViewOnlyWhereTheyCrowdTogether) {
  // A file of four stretches: reads far from each other go to the file for their own bytes.
  // Where one stretch alone is read often, its next reads copy from the view; once the file
  // has been read densely all over, a stretch read a few times is enough. A file opened again
  // is counted again.
  constexpr std::int64_t kStretch = LinuxSystem::kViewStretch;
  TempDir dir;
  std::string bytes(static_cast<std::size_t>(4 * kStretch), 'a');
  bytes[static_cast<std::size_t>(kStretch + 7)] = 'b';
  dir.Write("A.EXE", bytes);
  LinuxSystem system(dir.fd());
  for (int round = 0; round < 2; ++round) {
    const int handle = system.OpenFile("A.EXE", Access::kRead, Scope::kInsideFolder).handle;
    char byte = 0;
    for (const std::int64_t far : {std::int64_t{0}, 2 * kStretch, 3 * kStretch + 5}) {
      EXPECT_FALSE(system.ReadFromView(handle, far, &byte, 1)) << far;
    }
    for (int read = 0; read < LinuxSystem::kReadsBeforeViewAlone; ++read) {
      EXPECT_FALSE(system.ReadFromView(handle, kStretch + read, &byte, 1)) << read;
    }
    EXPECT_TRUE(system.ReadFromView(handle, kStretch + 7, &byte, 1));
    EXPECT_EQ(byte, 'b');
    EXPECT_TRUE(system.ReadFromView(handle, kStretch + 100, &byte, 1));  // the stretch stays
    // Twenty reads in a file of five stretches (four and the end): it is read densely, and the
    // third stretch, read once before, takes two more reads before it goes to the view.
    for (int read = 1; read < LinuxSystem::kReadsBeforeView; ++read) {
      EXPECT_FALSE(system.ReadFromView(handle, 2 * kStretch + 10, &byte, 1)) << read;
    }
    EXPECT_TRUE(system.ReadFromView(handle, 2 * kStretch + 10, &byte, 1));
    EXPECT_FALSE(system.ReadFromView(handle, 4 * kStretch, &byte, 1));  // beyond the file
    system.CloseFile(handle, false);
  }
  LinuxSystem at_once(dir.fd());
  at_once.ViewFromTheFirstRead();
  const int handle = at_once.OpenFile("A.EXE", Access::kRead, Scope::kInsideFolder).handle;
  char byte = 0;
  EXPECT_TRUE(at_once.ReadFromView(handle, 3 * kStretch, &byte, 1));
  at_once.CloseFile(handle, false);
}

TEST(LinuxSystemTest, AWriteWhereTheViewIsReadNeverMakesAShortenedFileLonger) {
  // Three pages; the view has served a read of the first. Another program then cuts the file
  // inside its first page. A write there, through the view, fails as the file's end does
  // (62), and leaves the file as short as it is; the bytes before the new end went in, as
  // far as they got, and the caller puts them back. Elsewhere, a write goes to the file (as a
  // pwrite, which would make it longer: the caller checks the file's end after it).
  TempDir dir;
  const std::string bytes(3 * 4096, 'a');
  for (const bool viewed : {true, false}) {
    SCOPED_TRACE(viewed ? "through the view" : "to the file");
    dir.Write("A.EXE", bytes);
    LinuxSystem system(dir.fd());
    if (viewed) system.ViewFromTheFirstRead();
    const int handle = system.OpenFile("A.EXE", Access::kReadWrite, Scope::kInsideFolder).handle;
    char byte = 0;
    EXPECT_EQ(system.ReadFromView(handle, 10, &byte, 1), viewed);
    system.WriteAt(handle, 10, "XY");
    EXPECT_EQ(dir.Read("A.EXE").substr(9, 4), "aXYa");
    EXPECT_EQ(system.ViewShowsReach(handle, 12), viewed);
    ASSERT_EQ(::truncate((dir.path() + "/A.EXE").c_str(), 11), 0);
    EXPECT_FALSE(system.ViewShowsReach(handle, 12));
    const int failure = EndingOf([&] { system.WriteAt(handle, 10, "ZW"); }).failure;
    EXPECT_EQ(failure, viewed ? kReadPastEnd : 0);
    EXPECT_EQ(dir.Read("A.EXE"), viewed ? "aaaaaaaaaaZ" : "aaaaaaaaaaZW");
    system.CloseFile(handle, false);
  }
}

}  // namespace
}  // namespace mendex
