// The start of a run, seen from outside: the real binary in a fresh directory.
#include <string>
#include <vector>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Lines;
using testing::Opening;

class StartUpTest : public testing::ProcessTest {};

// The transcript is spelled out here in full, while later tests build theirs from Opening and
// Completion. Standard error must stay empty on a plain successful run.
TEST_F(StartUpTest, APatchFileOfEndAloneCompletes) {
  dir_.Write("FIX.PAT", "END\r\n");
  const testing::ProcessResult result = Run({"FIX.PAT"});
  EXPECT_EQ(result.output, Lines({"Korvex Patch Program Version 1.1", "",
                                  "Beginning patch sequence using patch file FIX.PAT.", "", "",
                                  "Patch sequence complete.", ""}));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
}

// The name on disk is lower case and is opened as typed; only the transcript shows it in upper
// case. Separate arguments are joined by a blank into one name, so "my" and "fix.pat" find my
// fix.pat, while "abc.pat" and "x" name a file that does not exist even though abc.pat does.
TEST_F(StartUpTest, TheNameIsTheCommandTailLessLeadingBlanksUpperCased) {
  // END needs no line end after it to count as the END line.
  dir_.Write("abc.pat", "END");
  EXPECT_EQ(Run({"  abc.pat"}).output, Opening("ABC.PAT") + testing::Completion());
  dir_.Write("my fix.pat", "END");
  EXPECT_EQ(Run({"my", "fix.pat"}).output, Opening("MY FIX.PAT") + testing::Completion());
  EXPECT_EQ(Run({"abc.pat", "x"}).output,
            Lines({"Korvex Patch Program Version 1.1", "",
                   "The patch file ABC.PAT X does not exist in the current directory!",
                   "You must place it there if it is to be used."}) +
                testing::Terminated());
}

// Both cases print the same refusal and end with status 1. What differs is the folder afterwards:
// the test for a missing file must not create it, and an empty file that was there before must
// survive.
TEST_F(StartUpTest, AMissingOrEmptyPatchFileIsRefusedAndNothingIsLeftOrLost) {
  const std::string refusal =
      Lines({"Korvex Patch Program Version 1.1", "",
             "The patch file NONE.PAT does not exist in the current directory!",
             "You must place it there if it is to be used."}) +
      testing::Terminated();
  testing::ProcessResult result = Run({"none.pat"});
  EXPECT_EQ(result.output, refusal);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});

  dir_.Write("none.pat", "");
  result = Run({"none.pat"});
  EXPECT_EQ(result.output, refusal);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"none.pat"});  // not mendex's to delete
}

// The opening words and the name take 15 + 50 = 65 columns and the rest of the sentence needs 41,
// which would pass column 80. The rest moves down whole, with its leading blank, and is not cut at
// the column as a long comment is.
TEST_F(StartUpTest, ALongNameMovesTheRestOfTheRefusalToTheNextLine) {
  const std::string name(50, 'N');
  EXPECT_EQ(Run({name}).output,
            Lines({"Korvex Patch Program Version 1.1", "", "The patch file " + name,
                   " does not exist in the current directory!",
                   "You must place it there if it is to be used."}) +
                testing::Terminated());
}

// An empty answer brings the same question again. Input comes from a pipe here, so the program
// itself writes fix.pat after the question. The hint quotes the name as typed, and the opening
// line shows it in upper case.
TEST_F(StartUpTest, AsksForTheNameUntilOneIsTyped) {
  dir_.Write("fix.pat", "END\r\n");
  const testing::ProcessResult result = Run({}, "\nfix.pat\n");
  EXPECT_EQ(result.output,
            Lines({"Korvex Patch Program Version 1.1", "",
                   "Enter the name of the data file which contains the patch information",
                   "provided by Quorrel Publishing: ", "",
                   "Enter the name of the data file which contains the patch information",
                   "provided by Quorrel Publishing: fix.pat", "",
                   "For future reference, you can also place the name of the patch file on",
                   "the command line itself (for example, to start up the patch program using",
                   "patch file 'fix.pat', issue the command 'MENDEX fix.pat' at the", "DOS prompt.",
                   "", "", "Beginning patch sequence using patch file FIX.PAT.", ""}) +
                testing::Completion());
  EXPECT_EQ(result.exit_status, 0);
}

// Blanks are stripped from the command tail, which leaves it empty and leads to the question, but
// not from the answer. FIX.PAT is in the folder, yet the name with two leading blanks is another
// one and is refused as missing.
TEST_F(StartUpTest, ABlankCommandTailAsksToo) {
  dir_.Write("FIX.PAT", "END");
  const testing::ProcessResult result = Run({"   "}, "  FIX.PAT\n");
  // The typed name is used exactly as typed, leading blanks included.
  EXPECT_NE(result.output.find("patch file '  FIX.PAT', issue"), std::string::npos);
  EXPECT_NE(result.output.find("The patch file   FIX.PAT does not exist"), std::string::npos);
}

// The end of input is not an empty answer: asking again could go on forever, so the run stops with
// error 62 and status 2, and no file has been created.
TEST_F(StartUpTest, InputEndingAtTheQuestionEndsTheRunWithError62) {
  const testing::ProcessResult result = Run({}, "");
  EXPECT_EQ(result.output,
            Lines({"Korvex Patch Program Version 1.1", "",
                   "Enter the name of the data file which contains the patch information",
                   "provided by Quorrel Publishing: "}) +
                testing::ErrorReport(62));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});
}

// These names are neither usable files nor simply missing, so the run ends with an error report
// and status 2, not with the refusal and status 1. A folder missing on the way gives 76; something
// that is there but is no regular file gives 75.
TEST_F(StartUpTest, ANameTheFileSystemRefusesIsAPatchDataError) {
  // The folder has to exist, or FIX.DIR would be just a missing file and get the refusal.
  dir_.MakeFolder("FIX.DIR");
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {"NOSUCH/FIX.PAT", 76},
      {"FIX.DIR", 75},
#ifdef _WIN32
      {"NUL", 75},  // the device: not a regular file
#else
      {"/dev/null", 75},
#endif
  };
  for (const auto& c : cases) {
    const testing::ProcessResult result = Run({c.name});
    // The banner is followed directly by the error: the opening line of the sequence is not
    // reached.
    EXPECT_EQ(result.output,
              Lines({"Korvex Patch Program Version 1.1", ""}) + testing::ErrorReport(c.error))
        << c.name;
    EXPECT_EQ(result.exit_status, 2);
  }
}

}  // namespace
}  // namespace mendex
