/*
 * Drives the ways a run can end early (plain termination, a patch data error, a failure caught by
 * the error trap) and compares the exit status and the exact text of both output streams. EndingOf
 * runs a lambda to the end of the run and hands back what ended it, so a test can go on and
 * inspect the state left behind. The report for the user is expected in system_.output and the
 * one-line cause in system_.errors. Both streams gather text across calls, so the tests that loop
 * clear the stream they compare before each case.
 */
#include "diagnostics/termination.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/session_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::EndingOf;

class TerminationTest : public testing::SessionTest {};

TEST_F(TerminationTest, TerminateRunPrintsOnlyTheEndAndClosesEveryFile) {
  dir_.Write("A.EXE", "abc");
  // A file has to be open beforehand, or the last check would prove nothing about closing.
  platform_.files.OpenBinary(kFirstTargetFile, "A.EXE");
  EXPECT_EQ(EndingOf([&] { TerminateRun(platform_); }).exit_status, kExitTerminated);
  EXPECT_EQ(system_.output, "\nProgram terminated.\n");
  // Asking for the length through the same file number must now fail, which shows that the number
  // no longer refers to an open file.
  EXPECT_EQ(EndingOf([&] { platform_.files.Length(kFirstTargetFile); }).failure, kBadFileNumber);
}

TEST_F(TerminationTest, PatchDataErrorReportsTheCodeThenTheHint) {
  const testing::Ending ending = EndingOf([&] { PatchDataError(session_, platform_, 2005); });
  EXPECT_EQ(ending.exit_status, kExitPatchDataError);
  EXPECT_EQ(ending.reported, 2005);  // the end of the run tells what was reported
  // With 2005 the first line ends in an exclamation mark; with 2001 the offending line's text
  // follows instead.
  EXPECT_EQ(system_.output,
            "Patch data error 2005 has occurred!\n"
            "\n"
            "Make sure that you have entered all of the patch data correctly.  If so,\n"
            "contact Technical Support at Quorrel Publishing for more information.\n"
            "\n"
            "Program terminated.\n");
}

TEST_F(TerminationTest, Error2001ShowsTheLineUnderTheWidthRule) {
  const struct {
    std::string line;
    // The boundary is 80 columns: 39 of text plus 41 characters fill a row exactly, and so do 80
    // characters on their own row. Either way a single line break is expected, with no blank row
    // after it. For 100 characters, 41 fit on the first row and 59 go to the next.
    std::string first_lines;
  } cases[] = {
      {"M12", "Patch data error 2001 has occurred in: M12\n"},
      {std::string(41, 'S'),
       "Patch data error 2001 has occurred in: " + std::string(41, 'S') + "\n"},
      // 42 to 80 characters do not fit after the 39 columns of the text: a line of their own.
      {std::string(50, 'M'),
       "Patch data error 2001 has occurred in: \n" + std::string(50, 'M') + "\n"},
      {std::string(80, 'M'),
       "Patch data error 2001 has occurred in: \n" + std::string(80, 'M') + "\n"},
      // Longer lines follow on the same line and wrap at column 80.
      {std::string(100, 'F'), "Patch data error 2001 has occurred in: " + std::string(41, 'F') +
                                  "\n" + std::string(59, 'F') + "\n"},
  };
  for (const auto& c : cases) {
    system_.output.clear();
    session_.CurrentLine = c.line;
    EndingOf([&] { PatchDataError(session_, platform_, 2001); });
    EXPECT_EQ(system_.output, c.first_lines + testing::SupportHintLines()) << c.line.size();
  }
}

TEST_F(TerminationTest, TheTrapReportsAFailureByItsNumber) {
  const testing::Ending ending = EndingOf([&] {
    // No file and no words are given, and the session names no patch file, so the number alone
    // must supply the whole message.
    EnterErrorTrap(session_, platform_, PlatformFailure{76, {}, {}});
  });
  EXPECT_EQ(ending.exit_status, kExitPatchDataError);
  EXPECT_EQ(ending.reported, 76);
  EXPECT_EQ(system_.output, testing::ErrorReport(76));
  // Standard error tells the cause: the failure's own words, or the number's meaning.
  EXPECT_EQ(system_.errors, "mendex: error 76: path not found\n");
}

TEST_F(TerminationTest, TheCauseOfAFailureNamesItsFileOrThePatchFilesLine) {
  session_.PatchFileName = "FIX.PAT";
  session_.CurrentLineNumber = 12;
  const struct {
    PlatformFailure failure;
    std::string told;
  } cases[] = {
      {{75, "KLINK.EXE", "the file is a running program (Text file busy)"},
       "mendex: KLINK.EXE: error 75: the file is a running program (Text file busy)\n"},
      {{6, {}, {}}, "mendex: FIX.PAT:12: error 6: a number does not fit its field\n"},
      {{62, {}, "the input ended where an answer was to be typed"},
       "mendex: FIX.PAT:12: error 62: the input ended where an answer was to be typed\n"},
  };
  for (const auto& c : cases) {
    system_.errors.clear();
    EndingOf([&] { EnterErrorTrap(session_, platform_, c.failure); });
    EXPECT_EQ(system_.errors, c.told);
  }
  // A patch data error is told at its line; one found when its block is applied, at the S line.
  session_.BlockLineNumber = 9;
  // BlockLineNumber is now 9 while CurrentLineNumber is still 12, so the line number in each
  // message shows which of the two was used.
  for (const auto& [number, told] :
       {std::pair{2008, "mendex: FIX.PAT:12: error 2008: an M line outside a block\n"},
        std::pair{2005,
                  "mendex: FIX.PAT:9: error 2005: the block's checksum differs from the "
                  "one its S line declares\n"}}) {
    system_.errors.clear();
    const auto code = static_cast<Int16>(number);  // a lambda may not capture a binding
    EndingOf([&] { PatchDataError(session_, platform_, code); });
    EXPECT_EQ(system_.errors, told);
  }
}

TEST_F(TerminationTest, AFailureDuringTheTrapsReportEndsTheProgramWithAFatalMessage) {
  // Only standard output is made to fail, so standard error can still carry both messages.
  faults_.FailAt(testing::FaultSystem::Op::kOutput, "", ENOSPC, 0);
  EXPECT_EQ(EndingOf([&] {
              EnterErrorTrap(session_, platform_, PlatformFailure{72, {}, {}});
            }).exit_status,
            kExitPatchDataError);
  // The cause of 72 comes first, so it is not lost when the report fails; the full disk then
  // appears as error 61.
  EXPECT_EQ(system_.errors,
            "mendex: error 72: an input/output error\n"
            "mendex: fatal error 61 while reporting error 72\n");
}

}  // namespace
}  // namespace mendex
