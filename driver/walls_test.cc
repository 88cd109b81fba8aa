// The folder's walls, tried as an attacker would, with a patch file and a few files unpacked
// from a hostile archive: nothing outside the current folder and nothing but the checked target
// files is ever written, and nothing that mendex did not make is ever deleted.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/mendex.h"
#include "session/run_record.h"
#include "testing/fault_system.h"
#include "testing/process_fixture.h"
#include "testing/scripted_system.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Opening;
using testing::Patch;
using testing::ProcessResult;
using Op = testing::FaultSystem::Op;

// A file of the user's, outside the folder, and its bytes, which the attacker knows.
const std::string kVictim = "export PATH=/usr/bin:/bin\n";

class WallsTest : public testing::ProcessTest {
 protected:
  // A patch for K.EXE that takes its signature from the victim's own bytes and, with no
  // old-byte check (flag 0), writes "rm -rf ~;" over its start.
  static Patch Overwriting(const std::string& name) {
    return Patch{"F6:101,120,112,111,114,116", "X" + name, "P" + name}
        .Block("S0:9:217:", {"M1:0:0", "D114,109,32,45,114,102,32,126,59"})
        .Line("END");
  }

  void Link(const std::string& target, const std::string& name) {
    ASSERT_TRUE(dir_.Link(target, name)) << name << " -> " << target;
  }

  testing::TempDir outside_;
};

TEST_F(WallsTest, ALinkOutOfTheFolderIsRefusedAndWhatItLeadsToIsLeftAlone) {
  if (!testing::TempDir::kCanLink) GTEST_SKIP() << testing::TempDir::kWhyNoLinks;
  outside_.Write("profile", kVictim);
  dir_.MakeFolder("SUB");
  const std::string up = "../" + outside_.path().substr(outside_.path().rfind('/') + 1);
  const struct {
    std::string target;
    std::string why;
  } links[] = {
      {outside_.path() + "/profile", "an absolute link"},
      {up + "/profile", "a relative link that climbs out"},
      {"SUB/../" + up + "/profile", "a link that climbs out through a folder inside"},
      {"OTHER.EXE", "a link to a link that leads out"},
  };
  Link(outside_.path() + "/profile", "OTHER.EXE");
  for (const auto& link : links) {
    SCOPED_TRACE(link.why);
    dir_.Remove("K.EXE");
    Link(link.target, "K.EXE");
    const ProcessResult result = RunPatch(Overwriting("K"));
    EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(75));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.errors,
              "mendex: K.EXE: error 75: a symbolic link on the way leads out of the current "
              "folder\n");
    EXPECT_EQ(outside_.Read("profile"), kVictim);
  }
}

TEST_F(WallsTest, ALinkThatStaysInsideIsFollowed) {
  if (!testing::TempDir::kCanLink) GTEST_SKIP() << testing::TempDir::kWhyNoLinks;
  dir_.Write("REAL.EXE", kVictim);
  dir_.MakeFolder("SUB");
  Link("SUB/../REAL.EXE", "K.EXE");
  const ProcessResult result = RunPatch(Overwriting("K"));
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(dir_.Read("REAL.EXE"), "rm -rf ~;TH=/usr/bin:/bin\n");
}

TEST_F(WallsTest, ThePatchFileIsNeverATarget) {
  // Its own name in any letter case, or another name for the same file: a block at offset 0
  // would turn "V1.1" into "'1.1", or hide a later block from the checker.
  dir_.Write("B.EXE", kVictim);
  ASSERT_TRUE(dir_.HardLink("B.EXE", "ALIAS.EXE"));
  const std::string patch_name = "fix.pat";
  dir_.Write(patch_name, "");
  ASSERT_TRUE(dir_.HardLink(patch_name, "HARD.EXE"));
  std::vector<std::string> names = {"FIX.PAT", "HARD.EXE"};
  if (testing::TempDir::kCanLink) {
    Link(patch_name, "SOFT.EXE");
    names.push_back("SOFT.EXE");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text =
        Patch{"V1.1", "X" + name, "P" + name}.Block("S0:1:217:", {"D39"}).Line("END").Text();
    dir_.Write(patch_name, text);  // in place: the links stay the patch file's
    const ProcessResult result = Run({patch_name});
    EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(75));
    EXPECT_NE(result.errors.find(": error 75: this is the patch file itself, which is never "
                                 "patched\n"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(dir_.Read(patch_name), text);

    // The checker sees what mendex sees.
    const ProcessResult check =
        Run({"--check", patch_name}, "", testing::ProcessOptions::Of(MENDEX_MAKE_BINARY));
    EXPECT_EQ(check.exit_status, 1) << check.output;
    EXPECT_NE(check.output.find("this is the patch file itself"), std::string::npos)
        << check.output;
    EXPECT_EQ(dir_.Read(patch_name), text);
  }
  // Two names of one other file are one file, and both may be patched.
  EXPECT_EQ(
      RunPatch(Patch{"XB,ALIAS", "PB,ALIAS"}.Block("S0,1:1:217:", {"D33"}).Line("END")).exit_status,
      0);
  EXPECT_EQ(dir_.Read("B.EXE"), "!!port PATH=/usr/bin:/bin\n");
}

TEST_F(WallsTest, TheRecordOfARunIsNeverATargetNorThePatchFile) {
  // What a run keeps of itself in the folder is neither patched nor read as a patch.
  dir_.Write(kRecordName, "mendex run record\n");
  for (const std::string& name : {std::string(kRecordName), std::string("mendex.jnl")}) {
    SCOPED_TRACE(name);
    const ProcessResult target =
        RunPatch(Patch{"X" + name, "P" + name}.Block("S0:1:217:", {"D39"}).Line("END"));
    EXPECT_EQ(target.output, Opening("FIX.PAT") + testing::ErrorReport(75));
    EXPECT_NE(target.errors.find(": error 75: this is the name of mendex's record of a run"),
              std::string::npos)
        << target.errors;
  }
  const ProcessResult patch = Run({"mendex.jnl"});
  EXPECT_EQ(patch.exit_status, 2);
  EXPECT_NE(patch.errors.find("error 75: this is mendex's record of a run, not a patch file"),
            std::string::npos)
      << patch.errors;
  EXPECT_EQ(dir_.Read(kRecordName), "mendex run record\n");
}

TEST_F(WallsTest, TheRecordReachedThroughAnyPathIsNoPatchFile) {
  // Were it run, the record would be read as patch lines, written to as the run's own record,
  // and removed at the end.
  const std::string record = "mendex run record\n";
  dir_.Write(kRecordName, record);
  dir_.MakeFolder("SUB");
  std::vector<std::string> names = {
#ifdef _WIN32
      ".\\MENDEX.JNL",
      "SUB\\..\\mendex.jnl",
      dir_.path().substr(0, 2) + "MENDEX.JNL",  // in the current folder of the drive
      dir_.path() + "\\MENDEX.JNL",
#else
      "./MENDEX.JNL",
      "SUB/../MENDEX.JNL",
      dir_.path() + "/MENDEX.JNL",
#endif
  };
  // The file's own stream, where the file system has streams (NTFS has; Wine's files have not).
  if (dir_.Exists("MENDEX.JNL::$DATA")) names.push_back("MENDEX.JNL::$DATA");
  if (testing::TempDir::kCanLink) {
    Link(kRecordName, "LINK.PAT");
    names.push_back("LINK.PAT");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ProcessResult run = Run({name});
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_NE(run.errors.find("error 75: this is mendex's record of a run, not a patch file"),
              std::string::npos)
        << run.errors;
    const ProcessResult check =
        Run({"--check", name}, "", testing::ProcessOptions::Of(MENDEX_MAKE_BINARY));
    EXPECT_EQ(check.exit_status, 1) << check.output;
    EXPECT_NE(check.output.find("this is mendex's record of a run, not a patch file"),
              std::string::npos)
        << check.output;
    EXPECT_EQ(dir_.Read(kRecordName), record);
  }
}

#ifndef _WIN32
TEST_F(WallsTest, InAFolderOthersMayWriteOnlyTheUsersOwnLinksAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make links for other users";
  // A shared folder like the system's temporary one: sticky, and writable by all. Another
  // user's link there is not followed, whatever the machine's own setting; the runner's own
  // link, and one of the folder's owner, are.
  dir_.MakeFolder("shared");
  const std::string shared = dir_.path() + "/shared";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(shared.c_str(), 1003, 1003), 0);
  dir_.Write("shared/ALICE.EXE", kVictim);
  dir_.Write("shared/FIX.PAT", Overwriting("K").Text());
  ASSERT_EQ(::symlink("ALICE.EXE", (shared + "/K.EXE").c_str()), 0);
  const struct {
    uid_t link_owner;
    bool followed;
  } cases[] = {{1002, false}, {0, true}, {1003, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link_owner);
    dir_.Write("shared/ALICE.EXE", kVictim);
    ASSERT_EQ(::lchown((shared + "/K.EXE").c_str(), c.link_owner, c.link_owner), 0);
    const ProcessResult result = testing::RunMendexProcess(shared, {"FIX.PAT"});
    if (c.followed) {
      EXPECT_EQ(result.exit_status, 0) << result.errors;
      EXPECT_EQ(dir_.Read("shared/ALICE.EXE"), "rm -rf ~;TH=/usr/bin:/bin\n");
    } else {
      EXPECT_EQ(result.exit_status, 2);
      EXPECT_EQ(result.errors,
                "mendex: K.EXE: error 75: a symbolic link that another user made in a folder "
                "that others may write: it is not followed\n");
      EXPECT_EQ(dir_.Read("shared/ALICE.EXE"), kVictim);
    }
  }
}
#endif

TEST_F(WallsTest, AnIoErrorAfterAnOpenIsReportedAsOne) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not here, or may not trace";
  }
  // The looks at A.EXE: before the open and right after it (which tells its length too); and
  // at its length after a block's write.
  const struct {
    const char* injection;
    Patch patch;
  } cases[] = {
      {"newfstatat:error=EIO:when=1", Patch{"XA", "END"}},
      {"newfstatat:error=EIO:when=2", Patch{"XA", "END"}},
      {"lseek:error=EIO:when=1", Patch{"XA", "PA"}.Block("S2:1:217:", {"D88"}).Line("END")},
  };
  for (const auto& c : cases) {
    const std::string injection = c.injection;
    dir_.Write("A.EXE", kVictim);
    dir_.Write("FIX.PAT", c.patch.Text());
    const ProcessResult result =
        Run({"FIX.PAT"}, "",
            testing::ProcessOptions::Under({"strace", "-qq", "-o", "/dev/null", "-E",
                                            "ASAN_OPTIONS=detect_leaks=0", "-P", "A.EXE", "-e",
                                            "inject=" + injection}));
    EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(72)) << injection;
  }
}

// What another program does to the folder while mendex runs, at the worst moment: driven
// in-process, where that moment can be chosen.
class RaceTest : public ::testing::Test {
 protected:
  RaceTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("IMPOSTOR", kImpostor);
  }

  int Run(const Patch& patch, const std::string& input = "") {
    dir_.Write("FIX.PAT", patch.Text());
    system_ = std::make_unique<testing::ScriptedSystem>(dir_.folder(), input);
    faults_ = std::make_unique<testing::FaultSystem>(*system_);
    faults_->views = views_;
#ifndef _WIN32
    if (views_) system_->files().ViewFromTheFirstRead();
#endif
    faults_->before_operation = [this](Op op, const std::string& path) {
      if (meanwhile_) meanwhile_(op, path);
    };
    return RunMendex(*faults_, "FIX.PAT");
  }

  // Puts the impostor in A.EXE's place, as `mv IMPOSTOR A.EXE` does.
  void SwapInTheImpostor() { dir_.Rename("IMPOSTOR", "A.EXE"); }

  // Another program cuts A.EXE to 10 bytes at the first operation `op` on it after the second
  // block of kThreeBlocksCloseTogether is written.
  void CutToTenBytesAfterTheSecondBlockAt(Op op) {
    meanwhile_ = [this, op](Op now, const std::string& path) {
      if (now == op && path == "A.EXE" && faults_->Count("write A.EXE 22 1") == 1) {
        std::filesystem::resize_file(dir_.path() + "/A.EXE", 10);
      }
    };
  }

  const std::string kOriginal = "MZ-the-build-0123456789abcdef";
  const std::string kImpostor = "MZ-another-one-0123456789abcd";
  const Patch kThreeBlocksCloseTogether = Patch{"XA", "PA"}
                                              .Block("S20:1:217:", {"D88"})
                                              .Block("S22:1:217:", {"D89"})
                                              .Block("S24:1:217:", {"D90"})
                                              .Line("END");
  // The signature is "the-build"; the block writes "XY" at 20 without an old-byte check.
  const Patch kPatch = Patch{"F9:116,104,101,45,98,117,105,108,100", "XA,B", "PA"}
                           .Block("S20:2:217:", {"D88,89"})
                           .Line("END");

  testing::TempDir dir_;
  std::unique_ptr<testing::ScriptedSystem> system_;
  std::unique_ptr<testing::FaultSystem> faults_;
  std::function<void(Op, const std::string&)> meanwhile_;
  bool views_ = false;  // reads may be copied from the file's bytes in memory
};

TEST_F(RaceTest, AFileSwappedInWhileTheQuestionWaitsIsRefused) {
  meanwhile_ = [this](Op op, const std::string&) {
    if (op == Op::kInput) SwapInTheImpostor();
  };
  EXPECT_EQ(Run(kPatch, "Y\n"), 2);
  EXPECT_NE(system_->output.find(testing::ErrorReport(75)), std::string::npos) << system_->output;
  EXPECT_EQ(system_->errors,
            "mendex: A.EXE: error 75: not the file the X line checked: another file has taken "
            "its name since\n");
  EXPECT_EQ(dir_.Read("A.EXE"), kImpostor);
}

TEST_F(RaceTest, AFileSwappedInBetweenTheCheckAndTheOpenIsRefused) {
  dir_.Write("B.EXE", kOriginal);  // no question: the P line comes straight after the X line
  // The swap comes as the P line looks at the name again, after the X line's probe.
  meanwhile_ = [&](Op op, const std::string& path) {
    if (op == Op::kStatus && path == "A.EXE") SwapInTheImpostor();
  };
  EXPECT_EQ(Run(kPatch), 2);
  EXPECT_EQ(dir_.Read("A.EXE"), kImpostor);
  // Without the swap, the same patch writes.
  dir_.Write("IMPOSTOR", kImpostor);
  meanwhile_ = nullptr;
  dir_.Write("A.EXE", kOriginal);
  EXPECT_EQ(Run(kPatch), 0);
  EXPECT_EQ(dir_.Read("A.EXE"), "MZ-the-build-0123456XY9abcdef");
}

TEST_F(RaceTest, TheProbeOfAMissingNameCreatesNothingAndDeletesNothing) {
  // B.EXE is missing: the probe finds it so without making a file of that name. A file that
  // another program puts under the name while the question waits is theirs, and stays.
  meanwhile_ = [this](Op op, const std::string&) {
    if (op == Op::kInput) dir_.Write("B.EXE", "theirs");
  };
  EXPECT_EQ(Run(kPatch, "Y\n"), 0);
  EXPECT_EQ(dir_.Read("B.EXE"), "theirs");
  EXPECT_EQ(faults_->Count("delete B.EXE"), 0);
  // Without it, nothing is left behind.
  dir_.Remove("B.EXE");
  meanwhile_ = nullptr;
  EXPECT_EQ(Run(kPatch, "Y\n"), 0);
  EXPECT_FALSE(dir_.Exists("B.EXE"));
}

TEST_F(RaceTest, AFileShortenedMeanwhileIsNeverExtended) {
#ifdef _WIN32
  GTEST_SKIP() << "no other program can write a file this system has open for writing";
#endif
  // Three blocks close together: the third one's byte comes from what was read ahead for the
  // second, and before it is written another program cuts A.EXE to 10 bytes.
  CutToTenBytesAfterTheSecondBlockAt(Op::kSize);
  EXPECT_EQ(Run(kThreeBlocksCloseTogether), 2);
  EXPECT_NE(system_->output.find(testing::ErrorReport(62)), std::string::npos) << system_->output;
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal.substr(0, 10));
  EXPECT_EQ(faults_->Count("write A.EXE 24"), 0);
  // Left alone, the three blocks are written, with two reads, and the first block's bytes read
  // once more when the run's first write holds the folder.
  meanwhile_ = nullptr;
  dir_.Write("A.EXE", kOriginal);
  EXPECT_EQ(Run(kThreeBlocksCloseTogether), 0);
  std::string patched = kOriginal;
  patched[20] = 'X';
  patched[22] = 'Y';
  patched[24] = 'Z';
  EXPECT_EQ(dir_.Read("A.EXE"), patched);
  EXPECT_EQ(faults_->Count("read A.EXE 2"), 3);
}

TEST_F(RaceTest, AFileShortenedMeanwhileIsNeverExtendedWhenItsBytesComeFromAView) {
#ifdef _WIN32
  GTEST_SKIP() << "the files of this system are read without views";
#endif
  // The same with the file's bytes copied from memory, no read in between: a file of three
  // pages, cut to 10 bytes by another program after the second block is written. The third
  // block's byte is in the page that holds the new end, where the memory shows a zero.
  std::string original;
  for (int i = 0; i < 3 * 4096 + 50; ++i) original += static_cast<char>('a' + i % 26);
  dir_.Write("A.EXE", original);
  // The cut comes when the third block reads, after the second has been written and shown to
  // leave the file as long as it was.
  meanwhile_ = [this](Op op, const std::string& path) {
    if (op == Op::kRead && path == "A.EXE" && faults_->Count("reach A.EXE 23") == 1) {
      std::filesystem::resize_file(dir_.path() + "/A.EXE", 10);
    }
  };
  views_ = true;
  EXPECT_EQ(Run(kThreeBlocksCloseTogether), 2);
  EXPECT_NE(system_->output.find(testing::ErrorReport(62)), std::string::npos) << system_->output;
  EXPECT_EQ(dir_.Read("A.EXE"), original.substr(0, 10));
  // Each block's byte is copied once to be read, and the view is looked at once more after the
  // write, to show that the file still reaches beyond it.
  EXPECT_EQ(faults_->Count("view A.EXE 20 1"), 1);
  EXPECT_EQ(faults_->Count("reach A.EXE 21"), 1);
  EXPECT_EQ(faults_->Count("view A.EXE 22 1"), 1);
  EXPECT_EQ(faults_->Count("reach A.EXE 23"), 1);
  EXPECT_EQ(faults_->Count("view A.EXE 24"), 0);
  EXPECT_EQ(faults_->Count("write A.EXE 24"), 0);
}

TEST_F(RaceTest, AFileShortenedAtTheMomentOfAWriteIsPutBackAndNotExtended) {
#ifdef _WIN32
  GTEST_SKIP() << "no other program can write a file this system has open for writing";
#endif
  // Another program cuts A.EXE to 21 bytes just as a block's write goes out: after the write
  // the file does not reach as far as it did, the block is put back, and the run fails. Once
  // as the block's only write, once between the two writes of a block with a gap.
  const struct {
    const char* what;
    Patch patch;
    const char* cut_at;  // the write before which the file is cut
  } cases[] = {
      {"at the write", Patch{"XA", "PA"}.Block("S20:2:217:", {"D88,89"}).Line("END"), "A.EXE 20 2"},
      {"between two writes", Patch{"XA", "PA"}.Block("S20:3:217:", {"D88,256,90"}).Line("END"),
       "A.EXE 22 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("A.EXE", kOriginal);
    meanwhile_ = [&](Op op, const std::string& path) {
      if (op == Op::kWrite && path == "A.EXE" &&
          faults_->Count("write " + std::string(c.cut_at)) == 0 &&
          (std::string(c.cut_at) == "A.EXE 20 2" || faults_->Count("write A.EXE 20 1") == 1)) {
        std::filesystem::resize_file(dir_.path() + "/A.EXE", 21);
      }
    };
    EXPECT_EQ(Run(c.patch), 2);
    EXPECT_NE(system_->output.find(testing::ErrorReport(62)), std::string::npos) << system_->output;
    // The write that went out as the file was cut may have reached past the cut: no further
    // than the block's own end, and the block's bytes there are put back.
    const std::string after = dir_.Read("A.EXE");
    EXPECT_LE(after.size(), 23u);
    EXPECT_EQ(after.substr(0, 21), kOriginal.substr(0, 21));
    if (after.size() == 23) {
      EXPECT_EQ(after[22], kOriginal[22]);
    }
  }
}

TEST_F(RaceTest, AFileShortenedAtTheMomentOfAWriteThroughTheViewIsPutBackAndNotExtended) {
#ifdef _WIN32
  GTEST_SKIP() << "the files of this system are written without views";
#endif
  // The same with the file's bytes in memory, written there: a file of three pages, cut to 21
  // bytes as a block's write goes out. No byte lands beyond the cut, and those before it are
  // put back: the file is as the cut left it.
  std::string original;
  for (int i = 0; i < 3 * 4096 + 50; ++i) original += static_cast<char>('a' + i % 26);
  const struct {
    const char* what;
    Patch patch;
    const char* cut_at;
  } cases[] = {
      {"at the write", Patch{"XA", "PA"}.Block("S20:2:217:", {"D88,89"}).Line("END"), "A.EXE 20 2"},
      {"between two writes", Patch{"XA", "PA"}.Block("S19:4:217:", {"D87,88,256,90"}).Line("END"),
       "A.EXE 22 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("A.EXE", original);
    meanwhile_ = [&](Op op, const std::string& path) {
      if (op == Op::kWrite && path == "A.EXE" &&
          faults_->Count("write " + std::string(c.cut_at)) == 0 &&
          (std::string(c.cut_at) == "A.EXE 20 2" || faults_->Count("write A.EXE 19 2") == 1)) {
        std::filesystem::resize_file(dir_.path() + "/A.EXE", 21);
      }
    };
    views_ = true;
    EXPECT_EQ(Run(c.patch), 2);
    EXPECT_NE(system_->output.find(testing::ErrorReport(62)), std::string::npos) << system_->output;
    EXPECT_EQ(dir_.Read("A.EXE"), original.substr(0, 21));
  }
}

TEST_F(RaceTest, AFileNoLongerUnderItsNameAtTheEndIsNoCompletedPatch) {
#ifdef _WIN32
  GTEST_SKIP() << "no other program can rename a file this system has open for writing";
#endif
  // The patched file is renamed away and another put under its name while the second
  // question waits: its later blocks went to a file that is nobody's under the name.
  const Patch patch = Patch{"XA", "PA"}.Block("S20:1:217:", {"D88"}).Line("C3.00A").Line("END");
  meanwhile_ = [this](Op op, const std::string&) {
    if (op == Op::kInput) {
      dir_.Rename("A.EXE", "MOVED.EXE");
      dir_.Rename("IMPOSTOR", "A.EXE");
    }
  };
  EXPECT_EQ(Run(patch, "Y\n"), 2);
  EXPECT_NE(system_->output.find(testing::ErrorReport(75)), std::string::npos) << system_->output;
  EXPECT_NE(
      system_->errors.find("mendex: A.EXE: error 75: it is no longer the file under its name"),
      std::string::npos)
      << system_->errors;
  EXPECT_EQ(system_->output.find("Patch sequence complete."), std::string::npos);
}

TEST_F(RaceTest, AFolderThatCannotBeReadIsAFailureNotAMissingFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes the two names for one file";
#endif
  // On the disk the file is a.exe: only the listing finds it for A.EXE. The folder is listed
  // once, when a name is first missing as it is written: A.EXE at the X line, or the patch file
  // at the start where that is fix.pat on the disk.
  dir_.Rename("A.EXE", "a.exe");
  const struct {
    const char* patch_file;
    std::string output;
  } cases[] = {
      {"FIX.PAT", Opening("FIX.PAT") + testing::ErrorReport(72)},
      {"fix.pat",
       testing::Lines({"Korvex Patch Program Version 1.1", ""}) + testing::ErrorReport(72)},
  };
  for (const auto& c : cases) {
    dir_.Write(c.patch_file, Patch{"XA", "END"}.Text());
    testing::ScriptedSystem system(dir_.folder(), "");
    testing::FaultSystem faults(system);
    faults.FailAt(Op::kList, "", EIO);
    EXPECT_EQ(RunMendex(faults, "FIX.PAT"), 2) << c.patch_file;
    EXPECT_EQ(system.output, c.output) << c.patch_file;
    dir_.Remove(c.patch_file);
  }
}

}  // namespace
}  // namespace mendex
