// The V and C lines, seen from outside.
#include <string>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Completion;
using testing::Lines;
using testing::Opening;

using testing::Compatibility;

// Builds what a refused V line prints after the opening: the mismatch lines, then the closing of a
// run that was stopped.
std::string Mismatch(const std::string& version_line) {
  return testing::VersionMismatchLines(version_line) + testing::Terminated();
}

using testing::kContinueQuestion;

class VersionDirectivesTest : public testing::ProcessTest {};

// Neither line leaves anything between the opening and the completion, and the lower-case v counts
// as V.
TEST_F(VersionDirectivesTest, TheMatchingVersionPassesSilently) {
  EXPECT_EQ(RunPatch({"V1.1", "v1.1", "END"}).output, Opening("FIX.PAT") + Completion());
}

TEST_F(VersionDirectivesTest, AnyOtherVersionTextIsRefused) {
  // The operand is compared as text, so 1.10, 01.1 and 1.1 with a trailing blank all differ from
  // 1.1, and an empty operand is refused too. The last case shows that the operand reaches the
  // message in upper case.
  const struct {
    std::string line;
    std::string version_line;
  } cases[] = {
      {"V2.0", "with MENDEX version 2.0 but you are using version 1.1."},
      {"V1.10", "with MENDEX version 1.10 but you are using version 1.1."},
      {"V01.1", "with MENDEX version 01.1 but you are using version 1.1."},
      {"V1.1 ", "with MENDEX version 1.1  but you are using version 1.1."},
      {"V", "with MENDEX version  but you are using version 1.1."},
      {"va", "with MENDEX version A but you are using version 1.1."},
  };
  for (const auto& c : cases) {
    // The quoted line would print its text if the run got that far; its absence from the expected
    // output shows that the V line stops the run.
    const testing::ProcessResult result = RunPatch({c.line, "'not reached", "END"});
    EXPECT_EQ(result.output, Opening("FIX.PAT") + Mismatch(c.version_line)) << c.line;
    EXPECT_EQ(result.exit_status, 1);
  }
}

// The words before the version take 20 characters and the version 60, so 80 stand before the break
// and the version itself stays in one piece.
TEST_F(VersionDirectivesTest, ALongVersionMovesTheRestOfItsLine) {
  const std::string version(60, '9');
  EXPECT_EQ(RunPatch({"V" + version}).output,
            Opening("FIX.PAT") + Mismatch("with MENDEX version " + version + "\n" +
                                          " but you are using version 1.1."));
}

TEST_F(VersionDirectivesTest, TheCompatibilityQuestionTakesYOrN) {
  // Only the first letter of the first field decides. A tab and an unclosed quote before yes still
  // give Y, the field of y,n ends at the comma, and "n",y yields the quoted n.
  const struct {
    std::string typed;
    bool goes_on;
  } cases[] = {{"yes", true}, {"Y", true},   {" y", true}, {"\"y\"", true},   {"\t\"yes", true},
               {"y,n", true}, {"No", false}, {"n", false}, {"\"n\",y", false}};
  for (const auto& c : cases) {
    const testing::ProcessResult result =
        RunPatch({"c3.00a, 3.00b", "'went on", "END"}, c.typed + "\n");
    const std::string asked =
        Opening("FIX.PAT") + Compatibility("3.00A, 3.00B") + kContinueQuestion + c.typed + "\n";
    EXPECT_EQ(result.output,
              asked + (c.goes_on ? Lines({"went on"}) + Completion() : testing::Terminated()))
        << c.typed;
    // Answering N ends with status 1, the same as a refused version.
    EXPECT_EQ(result.exit_status, c.goes_on ? 0 : 1);
  }
}

// The first four answers give no usable letter: an empty line, an M, an empty field before a comma
// and an empty quoted field. The compatibility lines are expected once, because only the question
// is inside the loop of AskYesNo.
TEST_F(VersionDirectivesTest, AnythingButYOrNRepeatsOnlyTheQuestion) {
  const testing::ProcessResult result = RunPatch({"C", "END"}, "\nmaybe\n,y\n\"\"\ny\n");
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Compatibility("") + kContinueQuestion + "\n" +
                               kContinueQuestion + "maybe\n" + kContinueQuestion + ",y\n" +
                               kContinueQuestion + "\"\"\n" + kContinueQuestion + "y\n" +
                               Completion());
}

// The x is refused and the question asked again; the input ends there, which gives status 2
// instead of the 1 of a refusal.
TEST_F(VersionDirectivesTest, InputEndingAtTheQuestionEndsTheRunWithError62) {
  const testing::ProcessResult result = RunPatch({"C3.00A", "END"}, "x\n");
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Compatibility("3.00A") + kContinueQuestion + "x\n" +
                               kContinueQuestion + "\n" + testing::ErrorReport(62));
  EXPECT_EQ(result.exit_status, 2);
}

// A yes holds for its own C line only: the second asks again, and the V line after both is still
// checked.
TEST_F(VersionDirectivesTest, EveryOccurrenceIsHandled) {
  const testing::ProcessResult result = RunPatch({"C1", "C2", "V1.0", "END"}, "y\ny\n");
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Compatibility("1") + kContinueQuestion + "y\n" +
                               Compatibility("2") + kContinueQuestion + "y\n" +
                               Mismatch("with MENDEX version 1.0 but you are using version 1.1."));
}

}  // namespace
}  // namespace mendex
