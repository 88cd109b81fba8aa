// mendex-make --reverse, on the real binaries: the patch file that undoes another, made from its
// text alone, takes the files back to their original bytes, and the reverse of the reverse is
// the patch again.
#include "driver/patch_reverse.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/fault_system.h"
#include "testing/process_fixture.h"
#include "testing/scripted_system.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::ProcessResult;
using testing::SampleBytes;

std::string ReadExampleFile(const std::string& name) {
  std::ifstream in(std::string(MENDEX_SOURCE_DIR) + "/example/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of `text` after the first `skip`, each with its line end.
std::string LinesAfter(const std::string& text, int skip) {
  std::size_t at = 0;
  for (int i = 0; i < skip && at != std::string::npos; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(at);
}

class ReverseTest : public testing::ProcessTest {
 protected:
  ProcessResult Make(const std::vector<std::string>& arguments) {
    testing::ProcessOptions options;
    options.program = MENDEX_MAKE_BINARY;
    return Run(arguments, "", options);
  }
  ProcessResult Mendex(const std::string& patch) { return Run({"-y", patch}); }
};

TEST_F(ReverseTest, TheReverseOfTheExampleTakesThePatchedFileBackToItsOriginalBytes) {
  const std::string original = ReadExampleFile("KLINK.EXE");
  dir_.Write("KLINK.EXE", original);
  dir_.Write("LINKFIX.PAT", ReadExampleFile("LINKFIX.PAT"));
  ASSERT_EQ(Mendex("LINKFIX.PAT").exit_status, 0);
  const std::string patched = dir_.Read("KLINK.EXE");
  ASSERT_NE(patched, original);

  ProcessResult made = Make({"--reverse", "LINKFIX.PAT", "-o", "UNDO.PAT"});
  ASSERT_EQ(made.exit_status, 0) << made.errors;
  EXPECT_EQ(made.output, "");
  const std::string undo = dir_.Read("UNDO.PAT");
  EXPECT_EQ(undo.rfind("'This patch undoes LINKFIX.PAT.\r\n", 0), 0u) << undo;
  EXPECT_EQ(Make({"--check", "UNDO.PAT"}).exit_status, 0);
  EXPECT_EQ(Mendex("UNDO.PAT").exit_status, 0);
  EXPECT_EQ(dir_.Read("KLINK.EXE"), original);
  const ProcessResult again = Mendex("UNDO.PAT");
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_NE(again.output.find("This patch is already present in file KLINK.EXE."),
            std::string::npos)
      << again.output;
  EXPECT_EQ(dir_.Read("KLINK.EXE"), original);
  // Given the patched file, the reverse of the reverse patches it again.
  made = Make({"--reverse", "UNDO.PAT", "-o", "REDO.PAT"});
  ASSERT_EQ(made.exit_status, 0) << made.errors;
  EXPECT_EQ(Mendex("REDO.PAT").exit_status, 0);
  EXPECT_EQ(dir_.Read("KLINK.EXE"), patched);
}

TEST_F(ReverseTest, GeneratedPatchesComeBackBlockForBlock) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string original = SampleBytes(4000 + 300 * seed, seed);
    std::string fixed = original;
    for (unsigned i = 0; i < seed * 3; ++i) {
      const std::size_t at = (i * 7919 + seed * 131) % fixed.size();
      fixed[at] = static_cast<char>(static_cast<unsigned char>(fixed[at]) ^ (1 + i % 200));
    }
    dir_.MakeFolder("o" + std::to_string(seed));
    dir_.MakeFolder("n" + std::to_string(seed));
    dir_.Write("o" + std::to_string(seed) + "/A.EXE", original);
    dir_.Write("n" + std::to_string(seed) + "/A.EXE", fixed);
    const ProcessResult patch =
        Make({"o" + std::to_string(seed) + "/A.EXE", "n" + std::to_string(seed) + "/A.EXE"});
    ASSERT_EQ(patch.exit_status, 0) << patch.errors;
    dir_.Write("FIX.PAT", patch.output);
    if (dir_.Exists("A.EXE")) dir_.Remove("A.EXE");
    const ProcessResult undo = Make({"--reverse", "FIX.PAT"});
    ASSERT_EQ(undo.exit_status, 0) << undo.errors;
    dir_.Write("UNDO.PAT", undo.output);
    // The files here take no part: another build of the target changes nothing of the reverse.
    dir_.Write("A.EXE", SampleBytes(500, 77));
    EXPECT_EQ(Make({"--reverse", "FIX.PAT"}).output, undo.output);
    // Each block, made again twice, is the block it was: the same lines, counts and checksums.
    const ProcessResult redo = Make({"--reverse", "UNDO.PAT"});
    ASSERT_EQ(redo.exit_status, 0) << redo.errors;
    EXPECT_EQ(LinesAfter(redo.output, 2), LinesAfter(patch.output, 0));
    // Applied after the patch, the reverse gives the original bytes.
    dir_.Write("A.EXE", original);
    ASSERT_EQ(Mendex("FIX.PAT").exit_status, 0);
    ASSERT_EQ(dir_.Read("A.EXE"), fixed);
    EXPECT_EQ(Mendex("UNDO.PAT").exit_status, 0);
    EXPECT_TRUE(dir_.Read("A.EXE") == original);
  }
}

TEST_F(ReverseTest, ABlockOfTwoFilesIsUndoneInBothAtTheirOffsets) {
  const std::string patch = testing::Patch{"XA.EXE,B.EXE", "PA.EXE,B.EXE"}
                                .Block("S1,3:2:217:", {"M2:1:49,50", "D65,66"})
                                .Line("PB.EXE")
                                .Block("S0:1:217:", {"M1:1:48", "D67"})
                                .Line("END")
                                .Text();
  dir_.Write("FIX.PAT", patch);
  dir_.Write("A.EXE", "0123456789");
  dir_.Write("B.EXE", "087123456");
  ASSERT_EQ(Mendex("FIX.PAT").exit_status, 0);
  ASSERT_EQ(dir_.Read("A.EXE"), "0AB3456789");
  ASSERT_EQ(dir_.Read("B.EXE"), "C87AB3456");
  const ProcessResult undo = Make({"--reverse", "FIX.PAT", "-o", "UNDO.PAT"});
  ASSERT_EQ(undo.exit_status, 0) << undo.errors;
  EXPECT_EQ(Mendex("UNDO.PAT").exit_status, 0) << dir_.Read("UNDO.PAT");
  EXPECT_EQ(dir_.Read("A.EXE"), "0123456789");
  EXPECT_EQ(dir_.Read("B.EXE"), "087123456");
}

TEST_F(ReverseTest, ABlockWhoseTextCannotSayTheOldByteIsRefusedWithItsLine) {
  // The patch file holds two blocks; each case gives the second its M and D lines and the S
  // line's count, its checksum made as mendex-make would.
  const struct {
    std::string m;  // the second block's M line, if any
    std::string d;
    int unknown;  // the offset of the byte whose old value is unknown; 0 for none
  } cases[] = {
      {"M2:1:5,6", "D7,256", 0},    // the second byte is left as it is
      {"M2:1:5,256", "D7,256", 0},  // any old byte, left as it is
      {"M3:1:5,6,9", "D7,8", 0},    // old bytes beyond the new ones, only checked
      {"M2:1:5,256", "D7,8", 21},   // an old byte that may be any, changed
      {"M1:1:5", "D7,8", 21},       // an old byte the M line does not reach, changed
      {"", "D7,8", 20},             // no M line at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m + " " + c.d);
    std::vector<std::string> lines;
    if (!c.m.empty()) lines.push_back(c.m);
    lines.push_back(c.d);
    const std::string first = testing::Patch{}.Block("S10:1:217:", {"M1:1:1", "D2"}).Text();
    const std::string second = testing::Patch{}.Block("S20:2:217:", lines).Text();
    dir_.Write("W.PAT", "XA.EXE\r\nPA.EXE\r\n" + first + second + "END\r\n");
    ASSERT_EQ(Make({"--check", "W.PAT"}).exit_status, 0) << Make({"--check", "W.PAT"}).output;
    if (dir_.Exists("UNDO.PAT")) dir_.Remove("UNDO.PAT");
    const ProcessResult undo = Make({"--reverse", "W.PAT", "-o", "UNDO.PAT"});
    if (c.unknown == 0) {
      EXPECT_EQ(undo.exit_status, 0) << undo.errors;
      EXPECT_EQ(Make({"--check", "UNDO.PAT"}).exit_status, 0);
      const ProcessResult redo = Make({"--reverse", "UNDO.PAT"});
      EXPECT_EQ(LinesAfter(redo.output, 2), dir_.Read("W.PAT"));
      continue;
    }
    EXPECT_EQ(undo.exit_status, 1);
    EXPECT_EQ(undo.errors,
              "mendex-make: cannot reverse W.PAT: the block at line 6 changes the "
              "byte at offset " +
                  std::to_string(c.unknown) +
                  " and gives no old value for it: the patch file alone cannot say "
                  "what it was\n");
    EXPECT_FALSE(dir_.Exists("UNDO.PAT"));
  }
}

TEST_F(ReverseTest, APatchFileWithAnErrorInItsTextIsNotReversed) {
  const struct {
    std::string text;
    std::string cause;
  } cases[] = {
      {"XA.EXE\r\nPA.EXE\r\nS0:1:217:0\r\nM1:1:1\r\nD2\r\nEND\r\n",
       "line 3: the block's checksum is -1932, but its S line declares 0: check the block's "
       "values before its S line (error 2005)"},
      {"XA.EXE\r\nS0:1:217:-1932\r\nM1:1:1\r\nD2\r\nEND\r\n",
       "line 2: an S line before any P line has selected a file (error 2006)"},
      {"XA.EXE\r\nPA.EXE\r\nS10:2:217:0\r\nM2:1:10,11\r\nEND\r\n",
       "line 3: the S line's count of new bytes is 2, but the D lines give 0 (error 2004)"},
      {"X../A.EXE\r\nPA.EXE\r\nEND\r\n",
       "line 1: a target must be a file of the current folder (error 75)"},
      {"", "the patch file is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    dir_.Write("BAD.PAT", c.text);
    const ProcessResult undo = Make({"--reverse", "BAD.PAT", "-o", "UNDO.PAT"});
    EXPECT_EQ(undo.exit_status, 1);
    EXPECT_EQ(undo.errors, "mendex-make: cannot reverse BAD.PAT: " + c.cause +
                               "; mendex-make --check BAD.PAT lists every problem\n");
    EXPECT_FALSE(dir_.Exists("UNDO.PAT"));
  }
  // Nor is it written over itself.
  dir_.Write("FIX.PAT", "XA.EXE\r\nPA.EXE\r\nS0:1:217:-1932\r\nM1:1:1\r\nD2\r\nEND\r\n");
  const ProcessResult over = Make({"--reverse", "FIX.PAT", "-o", "FIX.PAT"});
  EXPECT_EQ(over.exit_status, 1);
  EXPECT_NE(over.errors.find("is one of the files the patch is made from"), std::string::npos);
  // A command line that asks for something else besides is not read.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--reverse", "A.PAT", "B.PAT"},
        {"--reverse"},
        {"--reverse", "--check", "FIX.PAT"},
        {"-rc", "FIX.PAT"},
        {"--reverse", "--comment=undo", "FIX.PAT"},
        {"--reverse", "--no-signature", "FIX.PAT"}}) {
    const ProcessResult result = Make(arguments);
    EXPECT_EQ(result.exit_status, 2) << arguments[1];
    EXPECT_EQ(result.output, "");
  }
}

TEST_F(ReverseTest, BlocksThatCannotBeUndoneInTheOrderTheyStandAreRefused) {
  // Each case: the lines of a patch file of A.EXE after its X and P lines, and the refusal, if
  // any. Undone in the order they stand, two blocks that meet, one of them writing, would
  // find each other's bytes; a block whose old bytes need not have been there, or whose values
  // are no bytes, says nothing of what it changed.
  const auto block = [](const std::string& head, const std::vector<std::string>& lines) {
    return testing::Patch{}.Block(head, lines).Text();
  };
  const struct {
    std::string blocks;
    std::string refusal;
  } cases[] = {
      {block("S10:4:217:", {"M4:1:10,11,12,13", "D100,101,102,103"}) +
           block("S12:4:217:", {"M4:1:102,103,14,15", "D200,201,202,203"}),
       "the blocks at lines 3 and 6 meet in A.EXE, one of them writing: undone in the order "
       "they stand, they would not take the file back"},
      {block("S10:0:217:", {"M2:1:10,11"}) + block("S11:0:217:", {"M2:1:11,12"}), ""},
      {block("S10:2:217:", {"M2:1:10,11", "D1,2"}) + block("S12:2:217:", {"M2:1:12,13", "D3,4"}),
       ""},
      {block("S10:2:217:", {"M2:0:99,99", "D1,2"}),
       "the block at line 3 does not require its old bytes (its M line's flag is not 1): the "
       "patch file alone cannot say that they were there"},
      {block("S10:2:217:", {"M2:0:99,99", "D256,256"}), ""},
      {block("S10:2:217:", {"M2:1:10,11", "D300,1"}),
       "the block at line 3 holds a byte value outside 0 to 255 (256 in M and D lines) (error 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks);
    dir_.Write("W.PAT", "XA.EXE\r\nPA.EXE\r\n" + c.blocks + "END\r\n");
    for (const bool target_here : {false, true}) {  // the files here take no part
      if (target_here) dir_.Write("A.EXE", SampleBytes(100, 5));
      if (!target_here && dir_.Exists("A.EXE")) dir_.Remove("A.EXE");
      const ProcessResult undo = Make({"--reverse", "W.PAT"});
      EXPECT_EQ(undo.exit_status, c.refusal.empty() ? 0 : 1) << undo.errors;
      EXPECT_EQ(undo.errors,
                c.refusal.empty() ? "" : "mendex-make: cannot reverse W.PAT: " + c.refusal + "\n");
    }
  }
}

TEST_F(ReverseTest, TheCommentOfTheReverseShowsTheNameItUndoesAsPlainText) {
  // A name's control characters would end the comment, or the file, where they stand.
#ifdef _WIN32
  GTEST_SKIP() << "Windows names hold no control characters";
#endif
  const std::string name = std::string("FIX") + '\x1a' + "\r.PAT";
  const std::string original = ReadExampleFile("KLINK.EXE");
  dir_.Write("KLINK.EXE", original);
  dir_.Write(name, ReadExampleFile("LINKFIX.PAT"));
  ASSERT_EQ(Mendex(name).exit_status, 0);
  const ProcessResult undo = Make({"--reverse", "-o", "UNDO.PAT", name});
  ASSERT_EQ(undo.exit_status, 0) << undo.errors;
  EXPECT_EQ(dir_.Read("UNDO.PAT").rfind("'This patch undoes FIX??.PAT.\r\n", 0), 0u);
  EXPECT_EQ(Mendex("UNDO.PAT").exit_status, 0);
  EXPECT_EQ(dir_.Read("KLINK.EXE"), original);
}

TEST(ReversePatchFileTest, APatchFileThatCannotBeReadIsNotReversed) {
  testing::TempDir dir;
  dir.Write("FIX.PAT", "XA.EXE\r\nPA.EXE\r\nS0:1:217:-1932\r\nM1:1:1\r\nD2\r\nEND\r\n");
  testing::ScriptedSystem system(dir.folder(), "");
  testing::FaultSystem faults(system);
  faults.FailAt(testing::FaultSystem::Op::kRead, "FIX.PAT", EIO, 0);
  const ReversedPatch reversed = ReversePatchFile(faults, "FIX.PAT");
  EXPECT_EQ(reversed.text, "");
  EXPECT_EQ(reversed.refusal.find("the disk could not read or write"), 0u) << reversed.refusal;
}

}  // namespace
}  // namespace mendex
