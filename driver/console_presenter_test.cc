// The ends of a run as the console shows them, and their causes on standard error.
#include "driver/console_presenter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

#include "driver/mendex.h"
#include "testing/fault_system.h"
#include "testing/scripted_system.h"
#include "testing/temp_dir.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

// Compares the exact text that ConsolePresenter writes for several kinds of run end, on the
// console and on standard error. A test fills in a RunEnd, Show hands it to ShowEnd together with
// the shared session_, and the scripted system collects both streams as strings. The members stand
// in the order they depend on each other: system_ works in dir_'s folder, and presenter_ keeps
// references to system_ and options_, so both must be built before it and outlive it. The last
// test does without the fixture and goes through RunMendex, because the error trap it checks lies
// there.
class ConsolePresenterTest : public ::testing::Test {
 protected:
  ConsolePresenterTest() {
    session_.PatchFileName = "FIX.PAT";
    session_.PatchFileTyped = "FIX.PAT";
    session_.CurrentLineNumber = 12;
  }

  // What the console and standard error show for `end`.
  void Show(const RunEnd& end) {
    // Some tests call Show several times; without this, each comparison would also find the
    // reports of the earlier calls.
    system_.output.clear();
    system_.errors.clear();
    presenter_.ShowEnd(session_, end);
    // RunMendex also flushes after ShowEnd: text the console still holds would be absent from
    // system_.output.
    presenter_.console().Flush();
  }

  static RunEnd PatchDataErrorAt(int code, Int32 line = 12, std::string text = {}) {
    RunEnd end;
    end.kind = RunEnd::Kind::kPatchDataError;
    end.number = code;
    end.line = line;
    end.text = std::move(text);
    return end;
  }
  // An empty `file` makes the presenter tell the patch file and line as the place, and an empty
  // `reason` makes it tell the meaning of the number.
  static RunEnd FailureOf(int number, std::string file = {}, std::string reason = {}) {
    RunEnd end;
    end.kind = RunEnd::Kind::kPlatformFailure;
    end.number = number;
    end.line = 12;
    end.file = std::move(file);
    end.text = std::move(reason);
    return end;
  }

  testing::TempDir dir_;
  testing::ScriptedSystem system_{dir_.folder(), ""};
  RunOptions options_;
  ConsolePresenter presenter_{system_, options_};
  PatchSession session_;
};

TEST_F(ConsolePresenterTest, APatchDataErrorIsItsNumberThenTheHint) {
  RunEnd end = PatchDataErrorAt(2005, 9);
  end.declared = -120;
  end.given = -112;
  Show(end);
  EXPECT_EQ(system_.output,
            "Patch data error 2005 has occurred!\n"
            "\n"
            "Make sure that you have entered all of the patch data correctly.  If so,\n"
            "contact Technical Support at Quorrel Publishing for more information.\n"
            "\n"
            "Program terminated.\n");
  // Standard error tells it at its line, for a block's error the block's S line, with the
  // values that differ, and the way to the check that lists every problem.
  EXPECT_EQ(system_.errors,
            "mendex: FIX.PAT:9: error 2005: the block's checksum is -112, but its S line declares "
            "-120: check the block's values before its S line\n"
            "mendex: mendex-make --check FIX.PAT lists every problem at once\n");
}

// After the 39 columns of text, 80 - 39 = 41 characters still fit. So 41 stay beside it, 50 and 80
// go below it, and 100 are split into 41 and 59.
TEST_F(ConsolePresenterTest, Error2001ShowsTheLineUnderTheWidthRule) {
  const struct {
    std::string line;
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
    Show(PatchDataErrorAt(2001, 12, c.line));
    EXPECT_EQ(system_.output, c.first_lines + testing::SupportHintLines()) << c.line.size();
  }
}

TEST_F(ConsolePresenterTest, AFailureIsTellsItsFileOrThePatchFilesLineAndItsCause) {
  const struct {
    RunEnd end;
    std::string told;
  } cases[] = {
      {FailureOf(75, "KLINK.EXE", "the file is a running program (Text file busy)"),
       "mendex: KLINK.EXE: error 75: the file is a running program (Text file busy)\n"},
      // A value of the patch file that does not fit: the check tells more of it.
      {FailureOf(6),
       "mendex: FIX.PAT:12: error 6: a number does not fit its field\n"
       "mendex: mendex-make --check FIX.PAT lists every problem at once\n"},
      {FailureOf(62, {}, "the input ended where an answer was to be typed"),
       "mendex: FIX.PAT:12: error 62: the input ended where an answer was to be typed\n"},
      {PatchDataErrorAt(2008),
       "mendex: FIX.PAT:12: error 2008: an M line outside a block\n"
       "mendex: mendex-make --check FIX.PAT lists every problem at once\n"},
  };
  for (const auto& c : cases) {
    Show(c.end);
    EXPECT_EQ(system_.output, testing::ErrorReport(c.end.number));
    EXPECT_EQ(system_.errors, c.told);
  }
  // Before the patch file's first line there is no line to tell.
  session_.CurrentLineNumber = 0;
  RunEnd early = FailureOf(76);
  early.line = 0;
  Show(early);
  EXPECT_EQ(system_.errors, "mendex: error 76: path not found\n");
}

TEST_F(ConsolePresenterTest, ARefusalShowsItsReportAndNoNumber) {
  // The kind is left at its default, which is reported as a refusal; only a reason, and no error
  // number, is told.
  RunEnd no;
  no.refusal = Refusal::kAnsweredNo;
  no.line = 4;
  Show(no);
  EXPECT_EQ(system_.output, "\nProgram terminated.\n");
  EXPECT_EQ(system_.errors, "mendex: FIX.PAT:4: stopped: the answer was N\n");

  RunEnd wrong;
  wrong.refusal = Refusal::kNotTheExpectedBuild;
  wrong.file = "B.EXE";
  Show(wrong);
  EXPECT_EQ(system_.output, testing::WrongFileReport("B.EXE"));
}

TEST(ConsolePresenterRunTest, AFailureOfStandardOutputIsToldAsItsOwnOnceAndNotAsTheRuns) {
  // Standard output fails as the transcript goes out at the end: the failure is the output's,
  // the run had completed, and the report of the failure cannot be shown there either.
  testing::TempDir dir;
  dir.Write("FIX.PAT", "END\r\n");
  testing::ScriptedSystem system(dir.folder(), "");
  testing::FaultSystem faults(system);
  faults.FailAt(testing::FaultSystem::Op::kOutput, "", ENOSPC, 0);
  EXPECT_EQ(RunMendex(faults, "FIX.PAT"), kExitPatchDataError);
  EXPECT_EQ(system.errors,
            "mendex: standard output: error 61: the disk is full (No space left on device); the "
            "patch sequence had completed, and only its last lines were lost\n");
}

TEST(ConsolePresenterRunTest, AFailureWhileTheTrapsReportIsShownEndsTheProgramWithAFatalMessage) {
  // A block's write fails, and so does the flush of the file as the report closes it.
  testing::TempDir dir;
  dir.Write("A.EXE", "0123456789");
  dir.Write("FIX.PAT", "XA\r\nPA\r\nS2:1:217:-1380\r\nD88\r\nEND\r\n");
  testing::ScriptedSystem system(dir.folder(), "");
  testing::FaultSystem faults(system);
  faults.FailAt(testing::FaultSystem::Op::kWrite, "A.EXE", ENOSPC, 1);
  faults.FailAt(testing::FaultSystem::Op::kFlush, "A.EXE", EIO, 0);
  EXPECT_EQ(RunMendex(faults, "FIX.PAT"), kExitPatchDataError);
  EXPECT_NE(system.errors.find("mendex: fatal error 72 while reporting error 61\n"),
            std::string::npos)
      << system.errors;
}

}  // namespace
}  // namespace mendex
