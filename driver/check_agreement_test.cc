// mendex-make --check held against the real mendex: in two copies of one folder, what the check
// says of every block and of the end of the run, and what mendex (answering Y) does.
#include "testing/check_agreement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "testing/generated_session.h"
#include "testing/patch_builder.h"

namespace mendex {
namespace {

using testing::Patch;
using testing::RunOutcome;

// Renders a whole outcome as one text, the end first and then a line for each block entry in
// order, so that a single comparison covers the kind, order and number of blocks and a failure
// prints both lists in full.
std::string Shown(const RunOutcome& outcome) {
  std::string shown = "end: " + outcome.end + "\n";
  for (const auto& [line, name, kind] : outcome.blocks) {
    shown += "  line " + std::to_string(line) + " " + name + ": " + kind + "\n";
  }
  return shown;
}

// Runs both programs over the same files and compares their outcomes, with mendex's as the
// expected one. The check inside is an EXPECT, so a disagreement is recorded and the caller's loop
// goes on.
void ExpectAgreement(const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& patch, const std::string& what) {
  const auto [mendex, check] = testing::RunBoth(files, patch);
  EXPECT_EQ(Shown(check), Shown(mendex)) << what << "\n" << patch;
}

// A.EXE holds the byte "A".
const std::vector<std::pair<std::string, std::string>> kA = {{"A.EXE", "A"}};

TEST(CheckAgreementTest, TheCasesWhereTheCheckOnceSaidOtherwise) {
  // The M line names 66 as the old byte where A.EXE holds 65, the byte "A", so this block cannot
  // match the file.
  const Patch refused = Patch{"XA.EXE", "PA.EXE"}.Block("S0:1:217:", {"M1:1:66", "D67"});
  // A copy, because Block appends to the patch it is called on and `refused` is still needed with
  // its one block.
  Patch refused_then_more = refused;
  refused_then_more.Block("S0:1:217:", {"D67"});
  std::string many_questions;
  // 10001 is the smallest count above the 10,000 that the case is about.
  for (int i = 0; i < 10001; ++i) many_questions += "C\r\n";
  const struct {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string patch;
  } cases[] = {
      {"old bytes differ: mendex refuses", kA, refused.Text()},
      {"a block past the end: error 62", kA,
       Patch{"XA.EXE", "PA.EXE"}.Block("S1:1:217:", {"D0"}).Text()},
      {"blocks after the end are not reached", kA, refused_then_more.Text()},
      {"a signature missing in the last X name", kA, Patch{"F1:66", "XA.EXE"}.Text()},
      {"a patch file that starts with Ctrl-Z", kA, "\x1a"},
      {"no state carried over after an early end", kA, Patch{"V9"}.Text() + refused.Text()},
      {"a block whose every new byte is AnyByte", kA,
       Patch{"XA.EXE", "PA.EXE"}.Block("S0:1:0:", {"D256"}).Text()},
      {"more than 10,000 questions", kA, many_questions + "END\r\n"},
      {"a P name on no X line: its block passes it over", kA,
       Patch{"XA.EXE", "PQ.EXE"}.Block("S0:1:217:", {"D67"}).Text()},
      {"a listed file missing, gone on without: passed over", kA,
       Patch{"XA.EXE,B.EXE", "PA.EXE,B.EXE"}.Block("S0,0:1:217:", {"D67"}).Text()},
  };
  for (const auto& c : cases) ExpectAgreement(c.files, c.patch, c.what);
}

TEST(CheckAgreementTest, TwoNamesOfOneFileAreOneFileInThePreviewToo) {
  // B.EXE is a link to A.EXE: a block through A.EXE is then there through B.EXE.
  testing::TempDir dir;
  // Both blocks turn 65 into 66 at offset 0. With two files the second block finds 65 in B.EXE;
  // with a link it finds the 66 that the first block left there.
  const std::string patch = Patch{"XA.EXE,B.EXE", "PA.EXE"}
                                .Block("S0:1:217:", {"M1:1:65", "D66"})
                                .Line("PB.EXE")
                                .Block("S0:1:217:", {"M1:1:65", "D66"})
                                .Line("END")
                                .Text();
  // The pass with two separate files shows that the second block's outcome depends on the link and
  // not on the patch.
  for (const bool link : {false, true}) {
    if (link && !testing::TempDir::kCanLink) continue;
    // New folders for each pass and each program, as the mendex run changes the files that the
    // check must see unpatched.
    testing::TempDir for_mendex, for_check;
    for (const testing::TempDir* d : {&for_mendex, &for_check}) {
      d->Write("A.EXE", "A");
      if (link) {
        ASSERT_TRUE(d->Link("A.EXE", "B.EXE"));
      } else {
        d->Write("B.EXE", "A");
      }
      d->Write("FIX.PAT", patch);
    }
    // -v is needed for the line that mendex writes about each file of a block, and -y for a run
    // without typed answers.
    const auto mendex = testing::OutcomeOfMendex(
        testing::RunMendexProcess(for_mendex.path(), {"-y", "-v", "FIX.PAT"}));
    const auto check = testing::OutcomeOfCheck(
        testing::RunMendexProcess(for_check.path(), {"--check", "FIX.PAT"}, "",
                                  testing::ProcessOptions::Of(MENDEX_MAKE_BINARY)));
    EXPECT_EQ(Shown(check), Shown(mendex)) << (link ? "a link" : "two files");
  }
}

TEST(CheckAgreementTest, GeneratedSessionsAgreeBlockByBlockAndAtTheEnd) {
  const char* asked = std::getenv("MENDEX_AGREEMENT_SESSIONS");  // more, beside the fuzz target
  const unsigned sessions = asked != nullptr ? static_cast<unsigned>(std::atoi(asked)) : 300;
  // The seed goes into the failure message, so the session that disagreed can be generated again
  // by itself.
  for (unsigned seed = 1; seed <= sessions; ++seed) {
    const testing::GeneratedSession session = testing::GenerateSession(seed);
    ExpectAgreement(session.files, session.patch, "seed " + std::to_string(seed));
    // The leading :: is needed: inside mendex, testing:: alone names mendex::testing and not
    // GoogleTest.
    if (::testing::Test::HasFailure()) break;  // one disagreement at a time
  }
}

}  // namespace
}  // namespace mendex
