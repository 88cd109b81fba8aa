// The options of the real binary, each tried as a user and a script would: -y, -n, -v, -b, and
// the cause of a failure on standard error whatever the options.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "session/run_record.h"
#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Opening;
using testing::Patch;
using testing::ProcessResult;

const std::string kOriginal = "0123456789abcdef";

class OptionsTest : public testing::ProcessTest {
 protected:
  OptionsTest() {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
  }

  // A patch of two questions (the C line, and B.EXE's absence with C.EXE) and three blocks:
  // one written into A.EXE and B.EXE, one found already present, one that only checks.
  const Patch kPatch = Patch{"C3.00A", "XA,B,C", "PA,B"}
                           .Block("S2,2:2:217:", {"M2:1:50,51", "D87,88"})
                           .Block("S5,5:1:217:", {"D53"})
                           .Block("S9,9:0:217:", {"M1:1:57"})
                           .Line("END");
  const std::string kPatched = "01WX456789abcdef";
};

TEST_F(OptionsTest, YesAnswersEveryQuestionAsIfTyped) {
  dir_.Write("FIX.PAT", kPatch.Text());
  const ProcessResult typed = Run({"FIX.PAT"}, "y\ny\n");
  ASSERT_EQ(typed.exit_status, 0) << typed.output;
  dir_.Write("A.EXE", kOriginal);
  dir_.Write("B.EXE", kOriginal);
  for (const std::string option : {"-y", "--yes"}) {
    dir_.Write("A.EXE", kOriginal);
    dir_.Write("B.EXE", kOriginal);
    const ProcessResult answered = Run({option, "FIX.PAT"});  // nothing to read
    EXPECT_EQ(answered.exit_status, 0) << answered.output;
    std::string expected = typed.output;
    for (std::size_t at; (at = expected.find("? y\n")) != std::string::npos;) {
      expected.replace(at, 4, "? Y\n");
    }
    EXPECT_EQ(answered.output, expected);
    EXPECT_EQ(dir_.Read("A.EXE"), kPatched);
  }
  // The name question is no Y/N question: it is still asked.
  EXPECT_NE(Run({"-y"}, "").output.find("provided by Quorrel Publishing: "), std::string::npos);
}

TEST_F(OptionsTest, ADryRunDoesTheWholeRunAndChangesNothingOnTheDisk) {
  dir_.Write("FIX.PAT", kPatch.Text());
  dir_.Write("EMPTY.EXE", "");
  const auto before = std::filesystem::last_write_time(dir_.path() + "/A.EXE");
  const ProcessResult dry = Run({"-n", "-b", "FIX.PAT"}, "y\ny\n");
  EXPECT_EQ(dry.errors, "mendex: --dry-run: nothing was written, created or deleted\n");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"A.EXE", "B.EXE", "EMPTY.EXE", "FIX.PAT"}));
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  EXPECT_EQ(std::filesystem::last_write_time(dir_.path() + "/A.EXE"), before);

  // The same transcript and status as the run it previews.
  const ProcessResult real = Run({"FIX.PAT"}, "y\ny\n");
  EXPECT_EQ(dry.output, real.output);
  EXPECT_EQ(dry.exit_status, real.exit_status);
  EXPECT_EQ(dir_.Read("A.EXE"), kPatched);

  // And where the run ends early: the third block's old byte is no longer '9'.
  dir_.Write("A.EXE", "01WX45678Qabcdef");
  dir_.Write("B.EXE", kOriginal);
  const ProcessResult dry_refused = Run({"--dry-run", "FIX.PAT"}, "y\ny\n");
  dir_.Write("B.EXE", kOriginal);
  const ProcessResult refused = Run({"FIX.PAT"}, "y\ny\n");
  EXPECT_EQ(dry_refused.output, refused.output);
  EXPECT_EQ(dry_refused.exit_status, 1);
}

TEST_F(OptionsTest, VerboseTellsWhatEachBlockDoesToEachFile) {
  dir_.Write("FIX.PAT", kPatch.Text());
  const ProcessResult result = Run({"-v", "FIX.PAT"}, "y\ny\n");
  EXPECT_EQ(result.exit_status, 0);
  // C.EXE is missing, and the answer Y goes on without it: -v says it is passed over.
  const std::string passed_over = "FIX.PAT:2: C.EXE: not present: passed over\n";
  EXPECT_EQ(result.errors,
            passed_over +
                "FIX.PAT:4: A.EXE: offset 2, 2 bytes: written\n"
                "FIX.PAT:4: B.EXE: offset 2, 2 bytes: written\n"
                "FIX.PAT:7: A.EXE: offset 5, 1 byte: already present\n"
                "FIX.PAT:7: B.EXE: offset 5, 1 byte: already present\n"
                "FIX.PAT:9: A.EXE: offset 9, 1 byte: old bytes checked, nothing to write\n"
                "FIX.PAT:9: B.EXE: offset 9, 1 byte: old bytes checked, nothing to write\n");
  const std::string later_blocks =
      "FIX.PAT:7: A.EXE: offset 5, 1 byte: already present\n"
      "FIX.PAT:7: B.EXE: offset 5, 1 byte: already present\n"
      "FIX.PAT:9: A.EXE: offset 9, 1 byte: old bytes checked, nothing to write\n"
      "FIX.PAT:9: B.EXE: offset 9, 1 byte: old bytes checked, nothing to write\n";
  // A block that a killed run left half written in A.EXE.
  dir_.Write("A.EXE", kOriginal);
  dir_.Write("B.EXE", kOriginal);
  if (RunKilledAtWrite({"FIX.PAT"}, "y\ny\n", 1)) {
    ASSERT_EQ(dir_.Read("A.EXE"), "01W3456789abcdef");
    const ProcessResult finished = Run({"--verbose", "FIX.PAT"}, "y\ny\n");
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.errors,
              passed_over +
                  "FIX.PAT:4: A.EXE: offset 2, 2 bytes: finished\n"
                  "mendex: A.EXE: finished a block that an interrupted run left half written "
                  "(offset 2)\n"
                  "FIX.PAT:4: B.EXE: offset 2, 2 bytes: written\n" +
                  later_blocks);
    EXPECT_FALSE(dir_.Exists(kRecordName));
  }
  // A file of another build: refused before either file is written.
  dir_.Write("A.EXE", kOriginal);
  dir_.Write("B.EXE", "01Q3456789abcdef");
  const ProcessResult refused = Run({"-v", "FIX.PAT"}, "y\ny\n");
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.errors,
            passed_over +
                "FIX.PAT:4: B.EXE: offset 2, 2 bytes: refused: not the expected build\n"
                "mendex: FIX.PAT:4: B.EXE: refused: the old bytes differ: it is not the expected "
                "build: at offset 2 the M line gives 50, the file holds 81\n"
                "mendex: mendex-make --check FIX.PAT lists every problem at once\n");
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}

TEST_F(OptionsTest, ABackupOfEachFileIsMadeBeforeItsFirstChangeAndKeptAfterwards) {
  dir_.Write("FIX.PAT", kPatch.Text());
#ifndef _WIN32
  ASSERT_EQ(::chmod((dir_.path() + "/A.EXE").c_str(), 0751), 0);
#endif
  const ProcessResult result = Run({"-b", "FIX.PAT"}, "y\ny\n");
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
  EXPECT_EQ(dir_.Read("B.EXE.orig"), kOriginal);
  EXPECT_EQ(dir_.Read("A.EXE"), kPatched);
#ifndef _WIN32
  struct stat backup;
  ASSERT_EQ(::stat((dir_.path() + "/A.EXE.orig").c_str(), &backup), 0);
  EXPECT_EQ(backup.st_mode & 07777, 0751u);
#endif
  // A second run writes nothing and keeps the pristine copies; so does a run of another patch.
  EXPECT_EQ(Run({"-b", "FIX.PAT"}, "y\ny\n").exit_status, 0);
  dir_.Write("FIX2.PAT", Patch{"XA", "PA"}.Block("S12:1:217:", {"D67"}).Line("END").Text());
  EXPECT_EQ(Run({"-b", "FIX2.PAT"}).exit_status, 0);
  EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
  EXPECT_EQ(dir_.Read("A.EXE"), "01WX456789abCdef");
  EXPECT_FALSE(dir_.Exists("A.EXE.orig.partial"));
  EXPECT_FALSE(dir_.Exists("FIX2.PAT.orig"));
}

TEST_F(OptionsTest, ABackupThatCannotBeMadeEndsTheRunBeforeAnyWrite) {
  dir_.Write("FIX.PAT", Patch{"XA", "PA"}.Block("S2:1:217:", {"D87"}).Line("END").Text());
  if (testing::TempDir::kCanLink) {
    // Where the copy should go stands a link that leads out of the folder.
    testing::TempDir elsewhere;
    ASSERT_TRUE(dir_.Link(elsewhere.path() + "/stolen", "A.EXE.orig"));
    const ProcessResult result = Run({"-b", "FIX.PAT"});
    EXPECT_EQ(result.output, Opening("FIX.PAT") + testing::ErrorReport(75));
    EXPECT_NE(
        result.errors.find(
            "mendex: FIX.PAT:3: A.EXE.orig: error 75: a symbolic link stands where the copy goes"),
        std::string::npos)
        << result.errors;
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
    EXPECT_FALSE(elsewhere.Exists("stolen"));
    dir_.Remove("A.EXE.orig");
  }
  // An unfinished copy that an interrupted run left is not taken for the original: it goes,
  // and a whole copy takes its place.
  dir_.Write("A.EXE.orig.partial", "0123");
  const ProcessResult partial = Run({"-b", "FIX.PAT"});
  EXPECT_EQ(partial.exit_status, 0) << partial.errors;
  EXPECT_EQ(dir_.Read("A.EXE.orig"), kOriginal);
  EXPECT_FALSE(dir_.Exists("A.EXE.orig.partial"));
}

TEST_F(OptionsTest, TheCauseOfEveryFailureIsOnStandardError) {
  // The end of the input at a question.
  dir_.Write("FIX.PAT", testing::PatchText({"C3.00A", "END"}));
  const ProcessResult ended = Run({"FIX.PAT"}, "");
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_EQ(ended.errors,
            "mendex: FIX.PAT:1: error 62: the input ended where an answer was to be typed\n");
  // A mistyped block, told at its S line.
  dir_.Write("FIX.PAT", testing::PatchText({"XA", "PA", "S2:1:217:0", "D87", "END"}));
  EXPECT_EQ(Run({"FIX.PAT"}).errors,
            "mendex: FIX.PAT:3: error 2005: the block's checksum is -1378, but its S line "
            "declares 0: check the block's values before its S line\n"
            "mendex: mendex-make --check FIX.PAT lists every problem at once\n");
  // A name that is a directory.
  dir_.MakeFolder("D.EXE");
  dir_.Write("FIX.PAT", testing::PatchText({"XD", "END"}));
  EXPECT_EQ(Run({"FIX.PAT"}).errors,
            "mendex: D.EXE: error 75: the name is a directory, not a regular file\n");
}

// The cause on one line; where the check of the patch file tells more (a mistake in it, a file
// it refuses), a line after it shows the way there.
TEST_F(OptionsTest, EveryEndButCompletionTellsItsCauseOnStandardErrorOnOneLine) {
  const std::string way = "mendex: mendex-make --check FIX.PAT lists every problem at once\n";
  const struct {
    const char* what;
    std::string patch;  // FIX.PAT's text; none when empty
    std::vector<std::string> arguments;
    std::string input;
    std::string errors;
  } cases[] = {
      {"a missing patch file, named as typed",
       "",
       {"fix.pat"},
       "",
       "mendex: fix.pat: no such patch file\n"},
      {"an option after the name",
       "",
       {"LS.PAT", "-n", "--yes"},
       "",
       "mendex: LS.PAT -n --yes: no such patch file\n"
       "mendex: options come before the name: mendex -n --yes LS.PAT\n"},
      {"another version, quoted as the V line has it",
       testing::PatchText({"V1.1 ", "END"}),
       {"FIX.PAT"},
       "",
       "mendex: FIX.PAT:1: the patch file needs mendex version '1.1 ', not '1.1'\n" + way},
      {"the answer N",
       testing::PatchText({"C3.00A", "END"}),
       {"FIX.PAT"},
       "n\n",
       "mendex: FIX.PAT:1: stopped: the answer was N\n"},
      {"no target file",
       testing::PatchText({"XQ,R", "END"}),
       {"FIX.PAT"},
       "",
       "mendex: FIX.PAT:1: none of the target files is in the current folder\n" + way},
      {"a file without the signature",
       testing::PatchText({"F2:90,90", "XA", "END"}),
       {"FIX.PAT"},
       "",
       "mendex: FIX.PAT:1: A.EXE: refused: the signature of line 1 is not in it: it is not the "
       "expected build, or a value there is mistyped\n" +
           way},
      {"a file without the signature of three F lines, told at the first",
       testing::PatchText({"'the signature", "F1:48", "", "F2:49", "F3:90", "XA", "END"}),
       {"FIX.PAT"},
       "",
       "mendex: FIX.PAT:2: A.EXE: refused: the signature of lines 2 to 5 is not in it: it is not "
       "the expected build, or a value there is mistyped\n" +
           way},
      {"a block past the end of its file",
       Patch{"XA", "PA"}.Block("S15:2:217:", {"D87,88"}).Line("'closed here").Line("END").Text(),
       {"FIX.PAT"},
       "",
       "mendex: FIX.PAT:3: A.EXE: error 62: the block lies past the end of the file: it is not the "
       "expected build\n" +
           way},
      {"a block that starts at the end",
       Patch{"XA", "PA"}.Block("S16:1:217:", {"D87"}).Line("END").Text(),
       {"FIX.PAT"},
       "",
       "mendex: FIX.PAT:3: A.EXE: error 62: the block lies past the end of the file: it is not the "
       "expected build\n" +
           way},
      {"a line that lacks a part",
       testing::PatchText({"XA", "PA", "S2:1", "END"}),
       {"FIX.PAT"},
       "",
       "mendex: FIX.PAT:3: error 2001: the line lacks a part it needs: the ':' after the count "
       "of new bytes\n" +
           way},
      {"a signature of another length",
       testing::PatchText({"F3:48,49", "END"}),
       {"FIX.PAT"},
       "",
       "mendex: FIX.PAT:1: error 2014: the F line gives the signature's length as 3, but it is 2 "
       "bytes long\n" +
           way},
      {"a value that does not fit, in a patch file whose name a shell would split",
       testing::PatchText({"XA", "PA", "S0:99999:217:0", "END"}),
       {"my", "fix.pat"},
       "",
       "mendex: my fix.pat:3: error 6: a number does not fit its field\n"
       "mendex: mendex-make --check \"my fix.pat\" lists every problem at once\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.arguments.size() == 2 ? "my fix.pat" : "FIX.PAT";
    if (c.patch.empty()) {
      dir_.Remove("FIX.PAT");
    } else {
      dir_.Write(name, c.patch);
    }
    const ProcessResult result = Run(c.arguments, c.input);
    EXPECT_NE(result.exit_status, 0);
    EXPECT_EQ(result.errors, c.errors);
  }
  // An empty patch file is taken for a missing one, but the cause tells which it is.
  dir_.Write("empty.pat", "");
  EXPECT_EQ(Run({"EMPTY.PAT"}).errors, "mendex: EMPTY.PAT: the patch file is empty\n");
#ifndef _WIN32
  std::filesystem::create_symlink("empty.pat", dir_.path() + "/LINK.PAT");
  EXPECT_EQ(Run({"LINK.PAT"}).errors, "mendex: LINK.PAT: the patch file is empty\n");
#endif
}

// `text` as an editor saves it in UTF-16, the low byte of each character first or last.
std::string Utf16(const std::string& text, bool little_endian) {
  std::string wide;
  for (const char c : text) wide += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return wide;
}

TEST_F(OptionsTest, AFileInAnEncodingMendexDoesNotReadIsRefusedBeforeItsFirstLine) {
  const std::string text = Patch{"XA", "PA"}.Block("S2:1:217:", {"D87"}).Line("END").Text();
  const struct {
    const char* what;
    std::string patch;
    std::string cause;
  } cases[] = {
      {"UTF-16, low byte first, with its mark", "\xFF\xFE" + Utf16(text, true),
       "UTF-16 text (little-endian, with a byte order mark)"},
      {"UTF-16, high byte first, with its mark", "\xFE\xFF" + Utf16(text, false),
       "UTF-16 text (big-endian, with a byte order mark)"},
      {"UTF-16, low byte first", Utf16(text, true), "UTF-16 text (little-endian)"},
      {"UTF-16, high byte first", Utf16(text, false), "UTF-16 text (big-endian)"},
      {"NUL bytes", std::string("XA\0\0\r\n", 6) + "END\r\n",
       "no text: its first line holds NUL bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("FIX.PAT", c.patch);
    const ProcessResult result = Run({"FIX.PAT"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.output,
              testing::Lines({"Korvex Patch Program Version 1.1", ""}) + testing::ErrorReport(54));
    EXPECT_EQ(result.errors, "mendex: FIX.PAT: error 54: the patch file is " + c.cause +
                                 ": save it as plain text (ASCII) and run it again\n");
    EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  }
  // A UTF-8 file's mark is passed over: the first line is read as what it is.
  dir_.Write("FIX.PAT", "\xEF\xBB\xBF" + text);
  const ProcessResult marked = Run({"FIX.PAT"});
  EXPECT_EQ(marked.exit_status, 0) << marked.output;
  EXPECT_EQ(dir_.Read("A.EXE"), "01W3456789abcdef");
  dir_.Write("A.EXE", kOriginal);
  dir_.Write("FIX.PAT", text);
  EXPECT_EQ(Run({"FIX.PAT"}).output, marked.output);
  dir_.Write("FIX.PAT", "\xEF\xBB\xBF" + testing::PatchText({"V9.0", "XA", "END"}));
  EXPECT_EQ(Run({"FIX.PAT"}).exit_status, 1);
}

TEST_F(OptionsTest, TheNameAsTypedWinsOverAnotherLetterCase) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes the two names for one file";
#endif
  dir_.Write("FIX.PAT", testing::PatchText({"'the upper-case one", "END"}));
  dir_.Write("fix.pat", testing::PatchText({"'the one typed", "END"}));
  const ProcessResult result = Run({"fix.pat"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.output.find("the one typed"), std::string::npos) << result.output;
  // The transcript keeps the name upper-cased, as it always has.
  EXPECT_NE(result.output.find("using patch file FIX.PAT."), std::string::npos);
  dir_.Remove("fix.pat");
  EXPECT_NE(Run({"fix.pat"}).output.find("the upper-case one"), std::string::npos);
}

TEST_F(OptionsTest, DashCRunsInAnotherFolder) {
  dir_.MakeFolder("work");
  dir_.Write("work/A.EXE", kOriginal);
  dir_.Write("work/FIX.PAT", Patch{"XA", "PA"}.Block("S2:1:217:", {"D87"}).Line("END").Text());
  const ProcessResult result = Run({"-C", "work", "FIX.PAT"});
  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  EXPECT_EQ(dir_.Read("work/A.EXE"), "01W3456789abcdef");
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
  const ProcessResult missing = Run({"-C", "nowhere", "FIX.PAT"});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors.rfind("mendex: -C nowhere: cannot enter the folder: ", 0), 0u)
      << missing.errors;
}

TEST_F(OptionsTest, SeveralDashCAreTakenInTurnEachFromTheFolderBefore) {
  const std::string patch = Patch{"XA", "PA"}.Block("S2:1:217:", {"D87"}).Line("END").Text();
  const std::vector<std::string> folders{"", "work/", "work/sub/"};
  for (const std::string& folder : folders) {
    if (!folder.empty()) dir_.MakeFolder(folder);
    dir_.Write(folder + "FIX.PAT", patch);
  }
  const struct {
    std::vector<std::string> arguments;
    std::string patched;  // the folder of the one A.EXE written
  } cases[] = {
      {{"-C", "work", "-C", "sub", "FIX.PAT"}, "work/sub/"},
      {{"-C", "work", "--directory=sub", "-C", "..", "FIX.PAT"}, "work/"},
      {{"--directory=work/sub", "-C", "../..", "FIX.PAT"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patched);
    for (const std::string& folder : folders) dir_.Write(folder + "A.EXE", kOriginal);
    const ProcessResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
    for (const std::string& folder : folders) {
      EXPECT_EQ(dir_.Read(folder + "A.EXE"), folder == c.patched ? "01W3456789abcdef" : kOriginal)
          << folder;
    }
  }
  // A later folder that cannot be entered ends the program as the first would.
  const ProcessResult missing = Run({"-C", "work", "-C", "nowhere", "FIX.PAT"});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors.rfind("mendex: -C nowhere: cannot enter the folder: ", 0), 0u)
      << missing.errors;
}

TEST_F(OptionsTest, AReadOnlyPatchFileIsRead) {
  // As an ordinary user, from a read-only patch file and folder: nothing needs writing there
  // but the target.
  dir_.Write("FIX.PAT", Patch{"XA", "PA"}.Block("S2:1:217:", {"D87"}).Line("END").Text());
  testing::ProcessOptions user;
#ifdef _WIN32
  // Windows has the one read-only attribute, and no other user to run as.
  std::filesystem::permissions(dir_.path() + "/FIX.PAT", std::filesystem::perms::owner_read);
  const ProcessResult result = Run({"FIX.PAT"}, "", user);
  std::filesystem::permissions(dir_.path() + "/FIX.PAT", std::filesystem::perms::owner_all);
#else
  ASSERT_EQ(::chmod((dir_.path() + "/FIX.PAT").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir_.path() + "/A.EXE").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
  user.as_user = 65534;
  const ProcessResult result = Run({"FIX.PAT"}, "", user);
  ::chmod(dir_.path().c_str(), 0700);
#endif
  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  EXPECT_EQ(dir_.Read("A.EXE"), "01W3456789abcdef");
}

#ifndef _WIN32
TEST_F(OptionsTest, ADryRunEndsAsTheRunWouldWhereNoFileCanBeMade) {
  // As an ordinary user, in a folder the user may not write: the copy of -b cannot be made
  // there, so the run fails before its first write, and the dry run says the same.
  if (::geteuid() != 0) GTEST_SKIP() << "the test gives the folder to another user";
  dir_.Write("FIX.PAT", Patch{"XA", "PA"}.Block("S2:1:217:", {"D87"}).Line("END").Text());
  ASSERT_EQ(::chown((dir_.path() + "/A.EXE").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
  testing::ProcessOptions user;
  user.as_user = 65534;
  const ProcessResult real = Run({"-b", "FIX.PAT"}, "", user);
  const ProcessResult dry = Run({"-n", "-b", "FIX.PAT"}, "", user);
  ::chmod(dir_.path().c_str(), 0700);
  EXPECT_EQ(real.exit_status, 2);
  EXPECT_EQ(dry.exit_status, real.exit_status);
  EXPECT_EQ(dry.output, real.output);
  EXPECT_EQ(dir_.Read("A.EXE"), kOriginal);
}
#endif

}  // namespace
}  // namespace mendex
