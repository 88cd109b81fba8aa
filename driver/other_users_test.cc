// What another user can do with the files mendex and mendex-make make or trust, on the real
// binaries: the test runs them as root, with the user nobody (65534) as the other party, in a
// folder that every user may write and only owners may remove names from (mode 1777). Without
// root the other party cannot be played: those tests say so and are skipped.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "session/run_record.h"
#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Patch;
using testing::ProcessResult;

const std::string kOriginal = "0123456789abcdef";
const Patch kOneBlock = Patch{"XA", "PA"}.Block("S2:1:217:", {"M1:1:50", "D87"}).Line("END");
constexpr int kNobody = 65534;

class OtherUserTest : public testing::ProcessTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "no other users' files and modes to play here";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "only root can play another user here";
    shared_ = dir_.path() + "/share";
    ASSERT_EQ(::mkdir(shared_.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
    dir_.Write("share/A.EXE", kOriginal);
    dir_.Write("share/FIX.PAT", kOneBlock.Text());
#endif
  }

#ifndef _WIN32
  // Gives the file `name` (of the shared folder) to the other user, as if that user had made it.
  void GiveToNobody(const std::string& name) {
    ASSERT_EQ(::lchown((shared_ + "/" + name).c_str(), kNobody, kNobody), 0);
  }
#endif

  ProcessResult RunThere(const std::vector<std::string>& arguments, const char* program = nullptr) {
    testing::ProcessOptions options;
    options.program = program;
    return testing::RunMendexProcess(shared_, arguments, "", options);
  }

  std::string shared_;
};

TEST_F(OtherUserTest, AnotherUsersCopyOrUnfinishedCopyIsNeitherKeptNorRemoved) {
#ifndef _WIN32
  for (const std::string name : {"A.EXE.orig", "A.EXE.orig.partial"}) {
    SCOPED_TRACE(name);
    dir_.Write("share/A.EXE", kOriginal);
    dir_.Write("share/" + name, "nobody's");
    GiveToNobody(name);
    const ProcessResult result = RunThere({"-y", "-b", "FIX.PAT"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.errors.find(name + ": error 75: another user's file stands where the"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(dir_.Read("share/A.EXE"), kOriginal);
    EXPECT_EQ(dir_.Read("share/" + name), "nobody's");
    dir_.Remove("share/" + name);
  }
  // The copy root made of another user's file is that user's, and is kept as a copy next time.
  dir_.Write("share/A.EXE", kOriginal);
  GiveToNobody("A.EXE");
  EXPECT_EQ(RunThere({"-y", "-b", "FIX.PAT"}).exit_status, 0);
  dir_.Write("share/A.EXE", kOriginal);
  const ProcessResult again = RunThere({"-y", "-b", "FIX.PAT"});
  EXPECT_EQ(again.exit_status, 0) << again.errors;
  EXPECT_EQ(dir_.Read("share/A.EXE.orig"), kOriginal);
#endif
}

TEST_F(OtherUserTest, MendexMakeReplacesNoOtherUsersFileAndMakesItsOwnWhole) {
#ifndef _WIN32
  dir_.Write("share/B.EXE", "01W3456789abcdef");
  dir_.Write("share/OUT.PAT", "nobody's");
  GiveToNobody("OUT.PAT");
  const ProcessResult refused =
      RunThere({"--no-signature", "-o", "OUT.PAT", "A.EXE", "B.EXE"}, MENDEX_MAKE_BINARY);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.errors,
            "mendex-make: --output OUT.PAT is another user's file in a folder that others may "
            "write: it is not replaced\n");
  EXPECT_EQ(dir_.Read("share/OUT.PAT"), "nobody's");
  // The user's own file there is replaced by a new one, never written into: a descriptor opened
  // on the old one sees nothing of the new.
  dir_.Remove("share/OUT.PAT");
  dir_.Write("share/OUT.PAT", "root's");
  struct stat before {};
  ASSERT_EQ(::stat((shared_ + "/OUT.PAT").c_str(), &before), 0);
  EXPECT_EQ(RunThere({"--no-signature", "-o", "OUT.PAT", "A.EXE", "B.EXE"}, MENDEX_MAKE_BINARY)
                .exit_status,
            0);
  struct stat after {};
  ASSERT_EQ(::stat((shared_ + "/OUT.PAT").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_NE(dir_.Read("share/OUT.PAT").find("PA.EXE"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(shared_)) {
    EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos);
  }
#endif
}

TEST_F(OtherUserTest, AnotherUsersLinkOnTheWayIsNotFollowed) {
#ifndef _WIN32
  // nobody's links in the shared folder: to a folder of work, and to the folder itself.
  ASSERT_EQ(::mkdir((dir_.path() + "/work").c_str(), 0755), 0);
  dir_.Write("work/A.EXE", kOriginal);
  dir_.Write("work/FIX.PAT", kOneBlock.Text());
  ASSERT_EQ(::symlink("../work", (shared_ + "/work").c_str()), 0);
  GiveToNobody("work");
  const struct {
    std::vector<std::string> arguments;
  } cases[] = {
      {{"-y", "-C", "share/work", "FIX.PAT"}},
      {{"-y", "share/work/FIX.PAT"}},
  };
  for (const auto& c : cases) {
    const ProcessResult result = Run(c.arguments);
    EXPECT_NE(result.exit_status, 0);
    EXPECT_NE(result.errors.find("a symbolic link that another user made"), std::string::npos)
        << result.errors;
    EXPECT_EQ(dir_.Read("work/A.EXE"), kOriginal);
  }
  // The user's own link is followed.
  ASSERT_EQ(::lchown((shared_ + "/work").c_str(), 0, 0), 0);
  EXPECT_EQ(Run({"-y", "-C", "share/work", "FIX.PAT"}).exit_status, 0);
#endif
}

TEST_F(OtherUserTest, ACopyOfALongNameIsMadeWhereverItsOwnNameFits) {
#ifndef _WIN32
  const std::string name = std::string(245, 'L') + ".EXE";  // 249 bytes: NAME.orig fits
  dir_.Write("share/" + name, kOriginal);
  dir_.Write(
      "share/FIX.PAT",
      Patch{"X" + name, "P" + name}.Block("S2:1:217:", {"M1:1:50", "D87"}).Line("END").Text());
  const ProcessResult result = RunThere({"-y", "-b", "FIX.PAT"});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(dir_.Read("share/" + name + ".orig"), kOriginal);
#endif
}

}  // namespace
}  // namespace mendex
