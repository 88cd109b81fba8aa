// mendex-make on the real binaries: the patch files it makes turn every original into its fixed
// file through the real mendex, a second run finds them all present, a file that is not the
// original is refused; --check finds a changed character in any block, and its preview tells
// what mendex would do without changing a file.
#include "driver/mendex_make.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testing/busy_file.h"
#include "testing/fault_system.h"
#include "testing/process_fixture.h"
#include "testing/scripted_system.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::ProcessResult;
using testing::SampleBytes;

// The fixture keeps originals in orig/, repaired copies in fixed/ and the files a run acts on in
// work/. A test typically writes both sides of a pair, has Make turn them into a patch text,
// stores that text in work/ and then runs mendex or the preview there.
class MendexMakeTest : public testing::ProcessTest {
 protected:
  // The folders are made before any test body runs, because the tests write straight to paths such
  // as orig/A.EXE.
  MendexMakeTest() {
    for (const char* folder : {"orig", "fixed", "work"}) {
      dir_.MakeFolder(folder);
    }
  }

  // Runs mendex-make from the top of the test's folder, so arguments are paths such as orig/A.EXE
  // and BAD.PAT. Without -o the patch text comes back in `output` and messages in `errors`, which
  // is why tests can write `output` to a file unchanged.
  ProcessResult Make(const std::vector<std::string>& arguments) {
    testing::ProcessOptions options;
    options.program = MENDEX_MAKE_BINARY;
    return Run(arguments, "", options);
  }

  // mendex-make, run in work/ (so that --check previews the files there).
  ProcessResult MakeInWork(const std::vector<std::string>& arguments) {
    // The program has to be named here: the default of the process options, which MendexInWork
    // relies on, is mendex.
    testing::ProcessOptions options;
    options.program = MENDEX_MAKE_BINARY;
    return testing::RunMendexProcess(dir_.path() + "/work", arguments, "", options);
  }

  // Runs mendex itself on a patch in work/, with Y and a line end as its input. The working folder
  // matters: X and P lines hold bare names such as A.EXE, without orig/ or fixed/, so the targets
  // are the copies in work/.
  ProcessResult MendexInWork(const std::string& patch) {
    return testing::RunMendexProcess(dir_.path() + "/work", {patch}, "Y\n");
  }

  // The blocks of a patch file, by target name: offset and count of each S line.
  static std::vector<std::pair<std::string, std::pair<long, long>>> BlocksOf(
      const std::string& patch) {
    // Walks the text line by line. The text must end with a carriage return and line feed: if the
    // last line lacked them, find would return npos and end + 2 would wrap round to 1, starting
    // the walk again.
    std::vector<std::pair<std::string, std::pair<long, long>>> blocks;
    std::string target;
    for (std::size_t start = 0; start < patch.size();) {
      const std::size_t end = patch.find("\r\n", start);
      const std::string line = patch.substr(start, end - start);
      // A P line sets the target for the S lines after it until the next P line. An empty line is
      // harmless here, since line[0] of an empty string is a zero character.
      if (line[0] == 'P') target = line.substr(1);
      if (line[0] == 'S') {
        // stol stops at the first character that is no digit, so S2:2:217:-2770 gives offset 2
        // from the text after the S, and count 2 from the text after the first colon.
        const long offset = std::stol(line.substr(1));
        const long count = std::stol(line.substr(line.find(':') + 1));
        blocks.push_back({target, {offset, count}});
      }
      start = end + 2;
    }
    return blocks;
  }
};

// Takes generated files through the whole cycle: make, check, patch, patch again, then patch a
// damaged original. The seed fixes sizes, contents and changes, so a failure can be repeated from
// the seed in the trace.
TEST_F(MendexMakeTest, RoundTripsOverManyGeneratedPairs) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The raw numbers of mt19937 are laid down by the C++ standard, and the test reduces them with
    // % instead of a library distribution, whose results may differ between libraries.
    std::mt19937 random(seed);
    // Files of unrelated bytes share no run for a signature, and mendex-make would refuse them.
    // The 40 shared bytes give it one; their seeds, 1001 to 1024, stay clear of those of the
    // files, 10 to 242.
    const std::string common = SampleBytes(40, 1000 + seed);  // a run every file shares
    std::vector<std::string> names, originals, fixeds, arguments;
    const int files = 1 + static_cast<int>(seed % 3);
    for (int f = 0; f < files; ++f) {
      const std::string name = std::string(1, static_cast<char>('A' + f)) + ".EXE";
      // Seeds 5, 10, 15 and 20 give files of 70,000 bytes; the others give 64 to 5063.
      const std::size_t size = seed % 5 == 0 ? 70000 : 64 + random() % 5000;
      std::string original = SampleBytes(size, seed * 10 + static_cast<unsigned>(f));
      // The run every file shares lies beyond the format's header, where a signature may be.
      const std::size_t header = size > 512 + 16 + common.size() ? 512 : 0;
      // The modulus cannot be zero: the smallest file leaves 64 - 0 - 40 = 24 places, and the
      // smallest with a header of 512 leaves 569 - 512 - 40 = 17. The run also ends before the
      // last byte, so changing that byte never damages it.
      original.replace(header + random() % (size - header - common.size()), common.size(), common);
      std::string fixed = original;
      const int changes = 1 + static_cast<int>(random() % 6);
      for (int c = 0; c < changes; ++c) {
        const std::size_t at = random() % size;
        const std::size_t length = 1 + random() % 20;
        // The new value is taken from the original, not from `fixed`, so where two changes overlap
        // the byte stays changed; inverting `fixed` twice would restore it. Inverting all bits
        // guarantees a different value, and min cuts a change off at the end of the file.
        for (std::size_t i = at; i < std::min(size, at + length); ++i) fixed[i] = ~original[i];
      }
      // The first and last bytes are the edges where a block's offset or count could be off by
      // one, so they are changed on purpose and not left to chance.
      fixed[0] = static_cast<char>(~original[0]);  // the first byte
      if (seed % 2 == 0) fixed[size - 1] = static_cast<char>(~original[size - 1]);  // the last
      if (size == 70000) {  // a run of 40,000: two blocks
        for (std::size_t i = 10000; i < 50000; ++i) fixed[i] = ~original[i];
      }
      // When the changes have cut into the shared run, they are dropped, the run of 40,000
      // included, and only the first byte is changed. A signature has to occur in the fixed files
      // as well as in the originals.
      if (fixed.find(common) == std::string::npos) fixed = original, fixed[0] = ~original[0];
      dir_.Write("orig/" + name, original);
      dir_.Write("fixed/" + name, fixed);
      dir_.Write("work/" + name, original);
      names.push_back(name);
      originals.push_back(original);
      fixeds.push_back(fixed);
      arguments.push_back("orig/" + name);
      arguments.push_back("fixed/" + name);
    }
    const ProcessResult made = Make(arguments);
    // An assertion, because everything below works on the patch text and would only add misleading
    // failures without it.
    ASSERT_EQ(made.exit_status, 0) << made.errors;
    dir_.Write("work/FIX.PAT", made.output);
    // The blocks are read from the patch itself, so the test doesn't depend on how mendex-make
    // groups neighbouring changes.
    const auto blocks = BlocksOf(made.output);

    // --check finds nothing wrong with it.
    const ProcessResult checked = Make({"--check", "work/FIX.PAT"});
    EXPECT_EQ(checked.exit_status, 0) << checked.output;

    ProcessResult result = MendexInWork("FIX.PAT");
    EXPECT_EQ(result.exit_status, 0) << result.output;
    for (std::size_t f = 0; f < names.size(); ++f)
      EXPECT_TRUE(dir_.Read("work/" + names[f]) == fixeds[f]);

    // The second run works on files the first has already patched, so it has nothing left to
    // write.
    result = MendexInWork("FIX.PAT");
    EXPECT_EQ(result.exit_status, 0);
    std::size_t present = 0;
    // Counts the messages by searching on from one character past the last match. There should be
    // one message for each block, not one for each file.
    for (std::size_t at = result.output.find("This patch is already present in file ");
         at != std::string::npos;
         at = result.output.find("This patch is already present", at + 1)) {
      ++present;
    }
    EXPECT_EQ(present, blocks.size());
    for (std::size_t f = 0; f < names.size(); ++f)
      EXPECT_TRUE(dir_.Read("work/" + names[f]) == fixeds[f]);

    // A file that differs from its original inside a block's old bytes is refused there, and
    // nothing of that block is written.
    const auto& [target, block] = blocks[random() % blocks.size()];
    // Turns the name back into an index: the names are A.EXE, B.EXE and C.EXE, so B.EXE gives 1.
    const std::size_t f = static_cast<std::size_t>(target[0] - 'A');
    std::string other = originals[f];
    // The middle of the block is within it for any count: offset 100 with count 5 gives 102, and a
    // count of 1 gives the block's only byte.
    const std::size_t changed = static_cast<std::size_t>(block.first + block.second / 2);
    // XOR with 0x5A gives neither the original value nor its inverse, so the byte can't pass for
    // the old one or for the patched one.
    other[changed] = static_cast<char>(other[changed] ^ 0x5A);
    // The runs above left patched files in work/, so the originals go back first. The damaged file
    // must be written after them, or the loop would replace it.
    for (std::size_t g = 0; g < names.size(); ++g) dir_.Write("work/" + names[g], originals[g]);
    dir_.Write("work/" + target, other);
    result = MendexInWork("FIX.PAT");
    EXPECT_NE(
        result.output.find("The version of " + target + " that you are trying to patch is not the"),
        std::string::npos)
        << result.output;
    EXPECT_EQ(result.exit_status, 1);
    const std::string after = dir_.Read("work/" + target);
    const auto first = static_cast<std::size_t>(block.first);
    const auto count = static_cast<std::size_t>(block.second);
    // Only this block's range is compared, because blocks before the refused one may already have
    // been written.
    EXPECT_TRUE(after.substr(first, count) == other.substr(first, count));
  }
}

// What a patch file asks of the files, whatever its lines' width: each line but a comment, an
// F, M or D line with its continuation lines joined to it, the F lines of the signature as one;
// of an S line, what comes before its checksum, which counts the commas that the line ends
// stand in for.
std::vector<std::string> JoinedLists(const std::string& patch) {
  std::vector<std::string> joined;
  for (std::size_t start = 0; start < patch.size();) {
    const std::size_t end = patch.find("\r\n", start);
    const std::string line = patch.substr(start, end - start);
    start = end + 2;
    if (line[0] == '\'') continue;  // a comment: the default one is shorter in narrow lines
    if (line[0] >= '0' && line[0] <= '9') {
      joined.back() += "," + line;
    } else if (line[0] == 'F' && !joined.empty() && joined.back()[0] == 'F') {
      joined.back() += "," + line.substr(line.find(':') + 1);  // the signature goes on
    } else if (line[0] == 'F') {
      joined.push_back("F" + line.substr(line.find(':') + 1));
    } else if (line[0] == 'S') {
      joined.push_back(line.substr(0, line.rfind(':') + 1));
    } else {
      joined.push_back(line);
    }
  }
  return joined;
}

TEST_F(MendexMakeTest, TheWidthWrapsEveryListAndChangesNoByteThePatchWrites) {
  const std::string original = SampleBytes(9000, 7);
  std::string fixed = original;
  for (std::size_t at = 600; at < 1700; ++at) fixed[at] = ~original[at];  // a long block
  for (const std::size_t at : {0u, 5000u, 8999u}) fixed[at] = ~original[at];
  dir_.Write("orig/A.EXE", original);
  dir_.Write("fixed/A.EXE", fixed);
  const std::string widest = Make({"--width=255", "orig/A.EXE", "fixed/A.EXE"}).output;
  for (const std::string width : {"", "32", "33", "40", "72", "100", "254", "255"}) {
    SCOPED_TRACE("--width=" + width);
    std::vector<std::string> arguments = {"orig/A.EXE", "fixed/A.EXE"};
    if (!width.empty()) arguments.insert(arguments.begin(), "--width=" + width);
    const ProcessResult made = Make(arguments);
    ASSERT_EQ(made.exit_status, 0) << made.errors;
    const std::size_t columns = width.empty() ? 72 : std::stoul(width);
    for (std::size_t start = 0; start < made.output.size();) {
      const std::size_t end = made.output.find("\r\n", start);
      EXPECT_LE(end - start, columns) << made.output.substr(start, end - start);
      start = end + 2;
    }
    // The same values for the same files, in lines of another width: the same patch.
    EXPECT_TRUE(JoinedLists(made.output) == JoinedLists(widest));
    dir_.Write("work/A.EXE", original);
    dir_.Write("work/FIX.PAT", made.output);
    EXPECT_EQ(MendexInWork("FIX.PAT").exit_status, 0);
    EXPECT_TRUE(dir_.Read("work/A.EXE") == fixed);
  }
}

// Spoils a good patch one character at a time and expects an error inside the block that holds the
// character. This covers the S line too, not just the lists of bytes.
TEST_F(MendexMakeTest, CheckNamesALineOfEveryBlockInWhichOneCharacterChanged) {
  std::string original = SampleBytes(3000, 5);
  std::string fixed = original;
  // Offsets 100 and 101 are neighbours and share a block, so the six changes make five blocks,
  // which the count at the end confirms.
  for (const std::size_t at : {0u, 100u, 101u, 999u, 2000u, 2999u}) fixed[at] = ~original[at];
  dir_.Write("orig/A.EXE", original);
  dir_.Write("fixed/A.EXE", fixed);
  const std::string patch = Make({"orig/A.EXE", "fixed/A.EXE"}).output;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < patch.size();) {
    const std::size_t end = patch.find("\r\n", start);
    lines.push_back(patch.substr(start, end - start));
    start = end + 2;
  }
  int blocks = 0;
  for (std::size_t s = 0; s < lines.size(); ++s) {
    if (lines[s][0] != 'S') continue;
    ++blocks;
    std::size_t last = s;  // the block's last line
    // A block runs on through its M and D lines and through lines that begin with a digit, which
    // continue a list. The next S line or END stops it.
    while (last + 1 < lines.size() && (lines[last + 1][0] == 'M' || lines[last + 1][0] == 'D' ||
                                       (lines[last + 1][0] >= '0' && lines[last + 1][0] <= '9'))) {
      ++last;
    }
    for (std::size_t l = s; l <= last; ++l) {
      for (std::size_t c = 0; c < lines[l].size(); ++c) {
        // A fresh copy for each character, so that exactly one differs from the good patch.
        std::vector<std::string> mutated = lines;
        const char was = mutated[l][c];
        // The first candidate that differs is taken: a 7 becomes Z, and any other character
        // becomes 7. Without the comparison a 7 would be replaced by itself and the patch would
        // still be sound.
        for (const char to : {'7', 'Z', ',', ':', '\''}) {
          if (to != was) {
            mutated[l][c] = to;
            break;
          }
        }
        std::string text;
        for (const std::string& line : mutated) text += line + "\r\n";
        dir_.Write("BAD.PAT", text);
        const ProcessResult result = Make({"--check", "BAD.PAT"});
        EXPECT_EQ(result.exit_status, 1) << "line " << l + 1 << ": " << mutated[l];
        bool named = false;
        for (std::size_t n = s + 1; n <= last + 1; ++n) {
          named = named || result.output.find("BAD.PAT:" + std::to_string(n) + ": error") !=
                               std::string::npos;
        }
        EXPECT_TRUE(named) << "line " << l + 1 << " as " << mutated[l] << ":\n" << result.output;
      }
    }
  }
  // Guards against a loop that finds no S line and so checks nothing.
  EXPECT_EQ(blocks, 5);
}

TEST_F(MendexMakeTest, CheckTellsTheTypistWhatMendexPassesOverAndWhatWouldMakeAChecksumMatch) {
  // A block as mendex-make makes it: S2:2:217:-2770, M2:1:50,51, D87,88; then typed wrongly.
  const auto typed = [](const std::string& m_line, const std::string& d_line) {
    return "XA\r\nPA\r\nS2:2:217:-2770\r\n" + m_line + "\r\n" + d_line + "\r\nEND\r\n";
  };
  const struct {
    const char* what;
    std::string patch;
    std::vector<std::string> notes;  // each a line of the report
    std::vector<std::string> not_said = {};
  } cases[] = {
      {"a blank at the end of a line",
       typed("M2:1:50,51 ", "D87,88"),
       {"BAD.PAT:4: note: without the blank at the end of line 4 the checksum matches"}},
      {"a blank at the end of a line, the next block right after it",
       "XA\r\nPA\r\nS2:2:217:-2770\r\nM2:1:50,51 \r\nD87,88\r\nS2:2:217:-2770\r\nM2:1:50,"
       "51\r\nD87,88\r\nEND\r\n",
       {"BAD.PAT:4: note: without the blank at the end of line 4 the checksum matches"}},
      {"a tab where a digit one lower would make it match too: the tab it is",
       "XA\r\nPA\r\nS9:1:217:-1392\r\nD87\t\r\nEND\r\n",
       {"BAD.PAT:4: note: without the tab at the end of line 4 the checksum matches"},
       {"in place of"}},
      {"a blank in the third block: the lines of the blocks before it are not counted",
       "XA\r\nPA\r\nS2:2:217:-2770\r\nM2:1:50,51\r\nD87,88\r\nS2:2:217:-2770\r\nM2:1:50,"
       "51\r\nD87,88\r\nS2:2:217:-2770\r\nM2:1:50,51\r\nD87, 88\r\nEND\r\n",
       {"BAD.PAT:11: note: without the blank at column 5 of line 11 the checksum matches"}},
      {"a blank after a comma",
       typed("M2:1:50, 51", "D87,88"),
       {"BAD.PAT:4: note: without the blank at column 9 of line 4 the checksum matches"}},
      {"a tab",
       typed("M2:1:50,51", "D87,\t88"),
       {"BAD.PAT:5: note: without the tab at column 5 of line 5 the checksum matches"}},
      {"a D line after a blank",
       typed("M2:1:50,51", " D87,88"),
       {"BAD.PAT:5: warning: mendex passes over a line that starts with a blank: without it, it "
        "is a D line",
        "BAD.PAT:3: error: the S line's count of new bytes is 2, but the D lines give 0 (error "
        "2004)"}},
      {"a line of an unknown letter",
       typed("M2:1:50,51", "Q87,88"),
       {"BAD.PAT:5: note: mendex passes over a line that starts with 'Q': it is of no kind "
        "mendex knows"}},
      {"one digit typed wrong, where few values could hold it",
       "XA\r\nPA\r\nS0:1:0:-1054\r\nD0\r\nEND\r\n",  // the D line meant is D9
       {"BAD.PAT:4: note: with 9 in place of 0 on line 4 the checksum matches"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("BAD.PAT", c.patch);
    const ProcessResult result = Make({"--check", "BAD.PAT"});
    EXPECT_EQ(result.exit_status, 1);
    for (const std::string& note : c.notes) {
      EXPECT_NE(result.output.find(note + "\n"), std::string::npos) << note << "\n"
                                                                    << result.output;
    }
    for (const std::string& words : c.not_said) {
      EXPECT_EQ(result.output.find(words), std::string::npos) << words << "\n" << result.output;
    }
  }
}

TEST_F(MendexMakeTest, CheckPassesOverTheRestOfAFailedBlockAndChecksTheBlocksAfterIt) {
  // The block at line 3 fails at its M line; its D and continuation lines (two values for one
  // byte) say nothing more. The block at line 7 is good; the one at line 9 has a wrong checksum.
  const std::string patch =
      "XA\r\nPA\r\nS0:1:217:0\r\nM1\r\nD88\r\n77\r\nS1:1:217:-1380\r\nD89\r\nS2:1:217:0\r\n"
      "D90\r\nEND\r\n";
  const std::string failed =
      "BAD.PAT:4: error: the line lacks a part it needs: the ':' after the count of old bytes "
      "(error 2001)\n";
  const std::string third =
      "BAD.PAT:9: error: the block's checksum is -1366, but its S line declares 0: check the "
      "block's values before its S line (error 2005)\n";
  dir_.Write("BAD.PAT", patch);
  ProcessResult result = Make({"--check", "BAD.PAT"});  // no A.EXE here
  EXPECT_EQ(
      result.output,
      "BAD.PAT:1: note: none of the target files is here: the rest is checked as text only\n" +
          failed + third + "BAD.PAT: none of the target files is here; the text has 2 errors\n");
  EXPECT_EQ(result.exit_status, 1);
  dir_.Write("work/BAD.PAT", patch);
  dir_.Write("work/A.EXE", "0123456789");
  result = MakeInWork({"--check", "BAD.PAT"});
  EXPECT_EQ(result.output, failed + "BAD.PAT:7: note: not reached: mendex ends at line 4\n" +
                               third +
                               "BAD.PAT: mendex would stop at line 4: the line lacks a part it "
                               "needs: the ':' after the count of old bytes (error 2001) (2 "
                               "errors in all)\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(dir_.Read("work/A.EXE"), "0123456789");
}

TEST_F(MendexMakeTest, CheckPassesOverTheRestOfABlockWhoseSLineFailsInEitherCase) {
  // An S line of either case that lacks a part starts no block: the M and D lines after it
  // belong to it, and say nothing more.
  for (const char* s : {"S", "s"}) {
    SCOPED_TRACE(s);
    dir_.Write("BAD.PAT", std::string("XA\r\nPA\r\n") + s +
                              "0:1\r\nM1:1:5\r\nD88\r\nS0:1:217:-1376\r\nD88\r\nEND\r\n");
    const ProcessResult result = Make({"--check", "BAD.PAT"});
    EXPECT_EQ(result.output,
              "BAD.PAT:1: note: none of the target files is here: the rest is checked as text "
              "only\n"
              "BAD.PAT:3: error: the line lacks a part it needs: the ':' after the count of new "
              "bytes (error 2001)\n"
              "BAD.PAT: none of the target files is here; the text has 1 error\n");
  }
}

TEST_F(MendexMakeTest, CheckOfSeveralPatchFilesGivesEachItsReportAndAVerdict) {
  // A folder of tools with four corrections: one in place, one that would apply, one for
  // another build, and one for a file that is not here.
  const char* names[] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) {
    const std::string name = std::string(names[i]) + ".EXE";
    const std::string original = SampleBytes(3000, static_cast<unsigned>(10 + i));
    std::string fixed = original;
    fixed[100] = static_cast<char>(~fixed[100]);
    fixed[2000] = static_cast<char>(~fixed[2000]);
    dir_.Write("orig/" + name, original);
    dir_.Write("fixed/" + name, fixed);
    dir_.Write("work/" + std::string(names[i]) + ".PAT",
               Make({"orig/" + name, "fixed/" + name}).output);
  }
  dir_.Write("work/A.EXE", dir_.Read("fixed/A.EXE"));
  dir_.Write("work/B.EXE", dir_.Read("orig/B.EXE"));
  dir_.Write("work/C.EXE", SampleBytes(3000, 99));
  const std::vector<std::string> patches = {"A.PAT", "B.PAT", "C.PAT", "D.PAT"};
  std::string reports;
  for (const std::string& patch : patches) reports += MakeInWork({"--check", patch}).output;
  std::vector<std::string> arguments = {"--check"};
  arguments.insert(arguments.end(), patches.begin(), patches.end());
  const ProcessResult checked = MakeInWork(arguments);
  EXPECT_EQ(checked.exit_status, 1);
  EXPECT_EQ(checked.output,
            reports + "\n" +
                "A.PAT: already present: every block is in place in the target files here\n"
                "B.PAT: would complete: 2 blocks to write, 0 already present\n"
                "C.PAT: would stop at line 3: C.EXE: refused: the signature of lines 3 to 5 is "
                "not in it: it is not the expected build, or a value there is mistyped\n"
                "D.PAT: text only: none of the target files is here; the text has no errors\n");
  // The worst verdict is the exit status: without the other build's, nothing stops.
  EXPECT_EQ(MakeInWork({"--check", "A.PAT", "B.PAT", "D.PAT"}).exit_status, 0);
  EXPECT_EQ(MakeInWork({"--check", "A.PAT", "MISSING.PAT"}).exit_status, 1);
  EXPECT_EQ(dir_.Read("work/B.EXE"), dir_.Read("orig/B.EXE"));
  // Each check sees the files as they are: a correction that needs B.PAT's bytes first is for
  // another build here, after B.PAT's check as before it.
  std::string second = dir_.Read("fixed/B.EXE");
  second[100] = static_cast<char>(second[100] ^ 0x55);
  dir_.Write("orig/B.EXE", dir_.Read("fixed/B.EXE"));
  dir_.Write("fixed/B.EXE", second);
  dir_.Write("work/E.PAT", Make({"orig/B.EXE", "fixed/B.EXE"}).output);
  const ProcessResult in_turn = MakeInWork({"--check", "E.PAT", "B.PAT", "E.PAT"});
  const std::string verdicts = in_turn.output.substr(in_turn.output.rfind("\n\n") + 2);
  EXPECT_EQ(verdicts.substr(0, verdicts.find('\n') + 1), verdicts.substr(verdicts.rfind("E.PAT")));
  EXPECT_NE(verdicts.find("E.PAT: would stop"), std::string::npos) << verdicts;
  EXPECT_NE(verdicts.find("B.PAT: would complete"), std::string::npos) << verdicts;
}

TEST_F(MendexMakeTest, CheckFindsThePatchFileAsMendexDoes) {
  // Another letter case where the name as typed is missing; the name as typed where both are.
  dir_.Write("fix.pat", testing::PatchText({"'lower", "END"}));
  // Only fix.pat exists at this point, so a status of 0 means the other letter case was found.
  ProcessResult result = Make({"--check", "FIX.PAT"});
  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
#ifndef _WIN32
  // The second file asks for version 9.0, which the check reports as an error, so the exit status
  // tells which file was read: 0 for fix.pat, 1 for FIX.PAT. On Windows the two names would
  // normally be one file, so this part is left out there.
  dir_.Write("FIX.PAT", testing::PatchText({"V9.0", "END"}));
  EXPECT_EQ(Make({"--check", "fix.pat"}).exit_status, 0);
  EXPECT_EQ(Make({"--check", "FIX.PAT"}).exit_status, 1);
#endif
}

TEST_F(MendexMakeTest, CheckTellsAPatchFileThatStopsTheStartUpInMendexsWords) {
  // The start-up is mendex's own: a missing or an empty patch file is told at its line 1 with
  // the words mendex's standard error gives it, and the file is opened once.
  struct Case {
    const char* contents;  // nullptr: no file
    const char* reason;
  };
  const Case cases[] = {
      {nullptr, "no such patch file"},
      {"", "the patch file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.contents != nullptr) dir_.Write("work/FIX.PAT", c.contents);
    if (c.contents == nullptr && dir_.Exists("work/FIX.PAT")) dir_.Remove("work/FIX.PAT");
    const ProcessResult checked = MakeInWork({"--check", "FIX.PAT"});
    EXPECT_EQ(checked.exit_status, 1);
    EXPECT_EQ(checked.output, std::string("FIX.PAT:1: error: ") + c.reason +
                                  "\nFIX.PAT: mendex would stop at line 1: " + c.reason + "\n");
    EXPECT_EQ(MendexInWork("FIX.PAT").errors, std::string("mendex: FIX.PAT: ") + c.reason + "\n");
  }
  dir_.Write("FIX.PAT", testing::PatchText({"END"}));
  testing::ScriptedSystem system(dir_.folder(), "");
  testing::FaultSystem faults(system);
  EXPECT_EQ(RunMendexMake(faults, {"--check", "FIX.PAT"}), 0) << system.output;
  EXPECT_EQ(faults.Count("open FIX.PAT"), 1);
}

TEST_F(MendexMakeTest, CheckReadsTheEncodingsAsMendexDoes) {
  dir_.Write("BAD.PAT", "\xEF\xBB\xBFV9.0\r\nEND\r\n");
  ProcessResult result = Make({"--check", "BAD.PAT"});
  EXPECT_NE(result.output.find("BAD.PAT:1: error: the patch file needs mendex version '9.0', not "
                               "'1.1'\n"),
            std::string::npos)
      << result.output;
  // The length of 10 is needed because the text holds zero bytes: built from the literal alone,
  // the string would end after the X.
  dir_.Write("BAD.PAT", std::string("\xFF\xFEX\0A\0\r\0\n\0", 10));
  result = Make({"--check", "BAD.PAT"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.output.find("BAD.PAT:1: error: the patch file is UTF-16 text "
                               "(little-endian, with a byte order mark): save it as plain text "
                               "(ASCII) and run it again (error 54)\n"),
            std::string::npos)
      << result.output;
}

TEST_F(MendexMakeTest, CheckReportsEachKindOfProblemWhereItStands) {
  // With its apostrophe the line has 301 characters, 46 more than the 255 that fit.
  const std::string long_comment = "'" + std::string(300, 'x');
  // Problems reported as errors go with exit status 1, while those that are only warnings leave it
  // at 0. The text of each report includes the line number, so a problem reported at the wrong
  // place fails as well.
  const struct {
    std::string patch;
    std::string report;
    int exit_status;
  } cases[] = {
      {testing::PatchText({"XA", "PA", "M1:1:5", "END"}),
       "BAD.PAT:3: error: an M line outside a block (error 2008)\n", 1},
      {testing::PatchText({"XA", "PA", "S0:1:217:0", "D5", "5", "END"}),
       "BAD.PAT:3: error: the S line's count of new bytes is 1, but the D lines give 2 (error "
       "2004)\n",
       1},
      {testing::PatchText({"XA", "PA", "S0:99999:217:0", "END"}),
       "BAD.PAT:3: error: a number does not fit its field (error 6)\n", 1},
      {testing::PatchText({"V2.0", "END"}),
       "BAD.PAT:1: error: the patch file needs mendex version '2.0', not '1.1'\n", 1},
      {testing::PatchText({"'fine", long_comment, "END"}),
       "BAD.PAT:2: warning: a line of more than 255 characters: mendex reads the rest as "
       "another line\n",
       0},
      {testing::PatchText({"'no end"}),
       "BAD.PAT:1: warning: no END line: mendex warns that the sequence was not ended\n", 0},
      {"'unix\nEND\n",
       "BAD.PAT:1: warning: no carriage return in the file: mendex reads it with Unix line ends\n",
       0},
  };
  for (const auto& c : cases) {
    dir_.Write("BAD.PAT", c.patch);
    const ProcessResult result = Make({"--check", "BAD.PAT"});
    EXPECT_NE(result.output.find(c.report), std::string::npos) << c.report << result.output;
    EXPECT_EQ(result.exit_status, c.exit_status) << c.report;
  }
}

TEST_F(MendexMakeTest, ThePreviewTellsWhatMendexWouldDoAndChangesNothing) {
  const std::string original = SampleBytes(5000, 9);
  std::string fixed = original;
  for (const std::size_t at : {10u, 2000u, 4999u}) fixed[at] = ~original[at];
  dir_.Write("orig/A.EXE", original);
  dir_.Write("fixed/A.EXE", fixed);
  dir_.Write("work/A.EXE", original);
  dir_.Write("work/FIX.PAT", Make({"orig/A.EXE", "fixed/A.EXE"}).output);
  const auto before = std::filesystem::last_write_time(dir_.path() + "/work/A.EXE");

  // The comment, V, F, X and P lines come first, the signature's 48 values on three F lines of
  // at most 72 columns: the blocks start on lines 8, 11 and 14.
  const std::string write_all =
      "FIX.PAT:8: note: A.EXE: write\nFIX.PAT:11: note: A.EXE: write\n"
      "FIX.PAT:14: note: A.EXE: write\n"
      "FIX.PAT: mendex would complete: 3 blocks written, 0 already present\n";
  ProcessResult preview = MakeInWork({"--check", "FIX.PAT"});
  EXPECT_EQ(preview.output, write_all);
  EXPECT_EQ(preview.exit_status, 0);
  EXPECT_TRUE(dir_.Read("work/A.EXE") == original);
  EXPECT_EQ(std::filesystem::last_write_time(dir_.path() + "/work/A.EXE"), before);

  ASSERT_EQ(MendexInWork("FIX.PAT").exit_status, 0);
  preview = MakeInWork({"--check", "FIX.PAT"});
  EXPECT_EQ(preview.output,
            "FIX.PAT:8: note: A.EXE: already present\nFIX.PAT:11: note: A.EXE: already "
            "present\nFIX.PAT:14: note: A.EXE: already present\n"
            "FIX.PAT: mendex would complete: 0 blocks written, 3 already present\n");
  EXPECT_TRUE(dir_.Read("work/A.EXE") == fixed);

  // A file that is not the original: the block whose old bytes differ is refused.
  std::string other = original;
  other[2000] = static_cast<char>(~other[2000] + 1);
  dir_.Write("work/A.EXE", other);
  preview = MakeInWork({"--check", "FIX.PAT"});
  EXPECT_EQ(preview.output,
            "FIX.PAT:8: note: A.EXE: write\n"
            "FIX.PAT:11: error: A.EXE: refused: the old bytes differ: it is not the expected "
            "build\n"
            "FIX.PAT:11: note: A.EXE: at offset 2000 the M line gives 251, the file holds 5\n"
            "FIX.PAT:14: note: not reached: mendex ends at line 11\n"
            "FIX.PAT: mendex would stop at line 11: A.EXE: refused: the old bytes differ: it is "
            "not the expected build\n");
  EXPECT_EQ(preview.exit_status, 1);
  EXPECT_TRUE(dir_.Read("work/A.EXE") == other);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"fixed", "orig", "work"}));
}

TEST_F(MendexMakeTest, ThePreviewWarnsOfABlockThatRewritesAnEarlierOnesBytes) {
  // The second block writes byte 3 of the first one's; the third writes only where the first
  // leaves a byte alone, and the fourth writes elsewhere.
  dir_.Write("work/A.EXE", "0123456789abcdef");
  // The first block covers offsets 2 to 4: it writes 65 and 67 at the ends, and 256 leaves offset
  // 3 alone. The second writes 88 over the 67 at offset 4, so a later run can't find the first
  // block's bytes in place. The third writes only offset 3, so it gets no warning. The file is
  // named A here and reported as A.EXE.
  dir_.Write("work/FIX.PAT", testing::Patch{"XA", "PA"}
                                 .Block("S2:3:217:", {"D65,256,67"})
                                 .Block("S4:2:217:", {"D88,89"})
                                 .Block("S3:1:217:", {"D90"})
                                 .Block("S10:1:217:", {"D90"})
                                 .Line("END")
                                 .Text());
  const ProcessResult preview = MakeInWork({"--check", "FIX.PAT"});
  EXPECT_EQ(preview.output,
            "FIX.PAT:3: note: A.EXE: write\n"
            "FIX.PAT:5: warning: A.EXE: the block rewrites bytes of the block at line 3: a "
            "second run of this patch finds the file not the expected build\n"
            "FIX.PAT:5: note: A.EXE: write\n"
            "FIX.PAT:7: note: A.EXE: write\n"
            "FIX.PAT:9: note: A.EXE: write\n"
            "FIX.PAT: mendex would complete: 4 blocks written, 0 already present\n");
}

TEST_F(MendexMakeTest, ThePreviewFailsWhereMendexWould) {
  // A target that is a running program cannot be opened for writing: mendex fails with 75 at
  // the X line, and so does the preview.
  const std::string program = dir_.path() + "/work/A.EXE";
#ifdef _WIN32
  dir_.Write("work/A.EXE", SampleBytes(5000));
#else
  ASSERT_EQ(std::system(("cp /bin/sleep '" + program + "'").c_str()), 0);
#endif
  std::string original = dir_.Read("work/A.EXE");
  std::string fixed = original;
  fixed[100] = static_cast<char>(~fixed[100]);
  dir_.Write("orig/A.EXE", original);
  dir_.Write("fixed/A.EXE", fixed);
  const std::string patch = Make({"orig/A.EXE", "fixed/A.EXE"}).output;
  dir_.Write("work/FIX.PAT", patch);
  // The line of the X line, after as many F lines as the signature's values take.
  const std::string x_line = std::to_string(
      std::count(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(patch.find("\nXA.EXE")),
                 '\n') +
      2);
  ProcessResult preview, real;
  {
    const testing::BusyFile running(program);
    if (!running.busy()) GTEST_SKIP() << "programs cannot run from here";
    preview = MakeInWork({"--check", "FIX.PAT"});
    real = MendexInWork("FIX.PAT");
  }
  EXPECT_NE(
      preview.output.find("FIX.PAT:" + x_line + ": error: A.EXE: " + testing::BusyFile::kReason),
      std::string::npos)
      << preview.output;
  EXPECT_EQ(preview.exit_status, 1);
  EXPECT_NE(real.output.find("Patch data error 75 has occurred!"), std::string::npos);
}

TEST_F(MendexMakeTest, RefusesWhatCannotBeMadeIntoAPatchFile) {
  dir_.Write("orig/A.EXE", SampleBytes(100, 1));
  dir_.Write("fixed/A.EXE", SampleBytes(100, 2));
  dir_.Write("fixed/LONG.EXE", SampleBytes(101, 2));
  dir_.Write("orig/NOEXT", SampleBytes(100, 1));
  dir_.Write("fixed/a.exe", SampleBytes(100, 3));
  // The pairs of five files whose names make an X line of `length` characters.
  const auto x_line_of = [&](std::size_t length) {
    std::vector<std::string> arguments;
    for (char letter = 'B'; letter <= 'F'; ++letter) {
      // After the X, four names of 50 characters and a comma each, then the last name.
      const std::size_t size = letter == 'F' ? length - 1 - 4 * 51 : 50;
      const std::string name = std::string(size - 4, letter) + ".EXE";
      dir_.Write("orig/" + name, SampleBytes(100, 1));
      dir_.Write("fixed/" + name, SampleBytes(100, 2));
      arguments.insert(arguments.end(), {"orig/" + name, "fixed/" + name});
    }
    return arguments;
  };
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"orig/A.EXE", "fixed/LONG.EXE"}, "differ in length (100 and 101 bytes)"},
      {{"orig/A.EXE", "orig/A.EXE"}, "are the same: there is nothing to patch"},
      {{"orig/A.EXE"}, "give the files in pairs"},
      {{}, "give the files in pairs"},
      {{"orig/A.EXE", "fixed/NONE.EXE"}, "cannot read fixed/NONE.EXE: no such file"},
      {{"orig/A.EXE", "fixed/A.EXE", "fixed/a.exe", "orig/A.EXE"}, "have one name, A.EXE"},
      {{"orig/NOEXT", "fixed/A.EXE"},
       "the name of orig/NOEXT has no extension, and mendex adds .EXE to every name without "
       "one: give the original and the fixed file under the name the target has, extension and "
       "all (copies named NOEXT.EXE, say)\n"},
      {{"--width=31", "orig/A.EXE", "fixed/A.EXE"},
       "--width takes a number of columns from 32 to 255: not 31\n"},
      {{"--width=256", "orig/A.EXE", "fixed/A.EXE"}, "from 32 to 255: not 256\n"},
      {{"--width=72x", "orig/A.EXE", "fixed/A.EXE"}, "from 32 to 255: not 72x\n"},
      {{"--width=", "orig/A.EXE", "fixed/A.EXE"}, "from 32 to 255: not \n"},
      {{"orig/A.EXE", "fixed/A.EXE"}, "no run of 16 varied bytes (nor of 8) occurs in every file"},
      {{"--comment", "two\nlines", "orig/A.EXE", "fixed/A.EXE"}, "--comment takes one line"},
      {{"--signature-at=99", "orig/A.EXE", "fixed/A.EXE"}, "ends before 115"},
      {{"--signature-at=0:100", "orig/A.EXE", "fixed/A.EXE"}, "a signature is 1 to 67 bytes"},
      {{"--signature-at=x", "orig/A.EXE", "fixed/A.EXE"}, "takes OFFSET or OFFSET:LENGTH"},
      {x_line_of(256), "the names of the files do not fit the 255 characters"},
  };
  for (const auto& c : cases) {
    const ProcessResult result = Make(c.arguments);
    EXPECT_EQ(result.exit_status, 1) << c.message;
    EXPECT_EQ(result.output, "") << c.message;
    EXPECT_NE(result.errors.find("mendex-make: "), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
  }
  // A command line that cannot be read: exit 2, as the GNU tools do.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--frobnicate", "orig/A.EXE", "fixed/A.EXE"},
        std::vector<std::string>{"orig/A.EXE", "fixed/A.EXE", "--versions"},
        std::vector<std::string>{"--check"}}) {
    const ProcessResult result = Make(arguments);
    EXPECT_EQ(result.exit_status, 2) << arguments[0];
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.errors.find("Try 'mendex-make --help' for more information."),
              std::string::npos)
        << result.errors;
  }
  // Without a signature the same files make a patch file.
  const ProcessResult made = Make({"--no-signature", "orig/A.EXE", "fixed/A.EXE"});
  EXPECT_EQ(made.exit_status, 0);
  EXPECT_EQ(made.output.find("\r\nF"), std::string::npos);
  EXPECT_NE(made.output.find("\r\nXA.EXE\r\nPA.EXE\r\n"), std::string::npos);
  // Names that fill the X line to its last character.
  std::vector<std::string> full_x_line = x_line_of(255);
  full_x_line.insert(full_x_line.begin(), "--no-signature");
  const ProcessResult filled = Make(full_x_line);
  EXPECT_EQ(filled.exit_status, 0) << filled.errors;
  const std::size_t x_line = filled.output.find("\r\nX" + std::string(46, 'B')) + 2;
  EXPECT_EQ(filled.output.find("\r\n", x_line) - x_line, 255u) << filled.output;
}

TEST_F(MendexMakeTest, EachTargetIsNamedByTheLastComponentOfItsPathAsTheSystemSplitsIt) {
  dir_.Write("orig/KLINK.EXE", SampleBytes(100, 1));
  dir_.Write("fixed/KLINK.EXE", SampleBytes(100, 2));
  dir_.Write("fixed/klink.exe", SampleBytes(100, 2));  // the same file, where names have no case
  const struct {
    std::vector<std::string> paths;  // ORIGINAL FIXED ...
    std::string made;                // the X line, or a part of the refusal
  } cases[] = {
#ifdef _WIN32
      // "\" separates as "/" does, and so does the colon of a drive.
      {{"orig\\KLINK.EXE", "fixed\\KLINK.EXE"}, "XKLINK.EXE"},
      {{dir_.path() + "\\orig\\KLINK.EXE", dir_.path() + "\\fixed\\KLINK.EXE"}, "XKLINK.EXE"},
      {{dir_.path().substr(0, 2) + "orig\\KLINK.EXE", "fixed/KLINK.EXE"}, "XKLINK.EXE"},
      {{".\\orig\\..\\orig\\KLINK.EXE", "fixed\\KLINK.EXE"}, "XKLINK.EXE"},
      {{"orig\\KLINK.EXE", "fixed\\KLINK.EXE", "fixed\\klink.exe", "orig\\KLINK.EXE"},
       "have one name, KLINK.EXE"},
      // Names mendex refuses as targets, each with its cause; no file is opened for them.
      {{"orig\\KLINK.EXE.", "fixed\\KLINK.EXE"}, "it ends in a dot or a blank"},
      {{"orig\\KLINK.EXE ", "fixed\\KLINK.EXE"}, "it ends in a dot or a blank"},
      {{"orig\\KLINK.EXE:alt", "fixed\\KLINK.EXE"}, "it holds a colon"},
      {{"orig\\NUL.EXE", "fixed\\KLINK.EXE"}, "it is the name of a device of Windows"},
#else
      {{"orig/KLINK.EXE", "fixed/KLINK.EXE"}, "XKLINK.EXE"},
      {{dir_.path() + "/orig/KLINK.EXE", dir_.path() + "/fixed/KLINK.EXE"}, "XKLINK.EXE"},
      {{"./orig/../orig/KLINK.EXE", "fixed/KLINK.EXE"}, "XKLINK.EXE"},
      {{"orig/KLINK.EXE", "fixed/KLINK.EXE", "fixed/klink.exe", "orig/KLINK.EXE"},
       "have one name, KLINK.EXE"},
      // A backslash and a colon are characters of a name here, as a dot at its end is.
      {{"orig\\KLINK.EXE", "fixed/KLINK.EXE"}, "XORIG\\KLINK.EXE"},
      {{"C:KLINK.EXE", "fixed/KLINK.EXE"}, "XC:KLINK.EXE"},
      {{"KLINK.EXE.", "fixed/KLINK.EXE"}, "XKLINK.EXE."},
#endif
  };
#ifndef _WIN32
  for (const char* name : {"orig\\KLINK.EXE", "C:KLINK.EXE", "KLINK.EXE."}) {
    dir_.Write(name, SampleBytes(100, 1));
  }
#endif
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--no-signature", "-o", "work/FIX.PAT"};
    arguments.insert(arguments.end(), c.paths.begin(), c.paths.end());
    const ProcessResult made = Make(arguments);
    SCOPED_TRACE(c.paths[0]);
    if (c.made[0] != 'X') {
      EXPECT_EQ(made.exit_status, 1);
      EXPECT_NE(made.errors.find(c.made), std::string::npos) << made.errors;
      EXPECT_FALSE(dir_.Exists("work/FIX.PAT"));
      continue;
    }
    EXPECT_EQ(made.exit_status, 0) << made.errors;
    if (!dir_.Exists("work/FIX.PAT")) continue;
    const std::string patch = dir_.Read("work/FIX.PAT");
    EXPECT_NE(patch.find("\r\n" + c.made + "\r\nP" + c.made.substr(1) + "\r\n"), std::string::npos)
        << patch;
    // mendex reads the patch file as it was meant: its check finds no fault in the text.
    const ProcessResult check = MakeInWork({"--check", "FIX.PAT"});
    EXPECT_EQ(check.exit_status, 0) << check.output;
    dir_.Remove("work/FIX.PAT");
  }
}

TEST_F(MendexMakeTest, WritesToAFileThatIsNoneOfItsInputs) {
  const std::string original = SampleBytes(4000, 3);
  std::string fixed = original;
  fixed[2000] = static_cast<char>(~fixed[2000]);
  dir_.Write("orig/A.EXE", original);
  dir_.Write("fixed/A.EXE", fixed);
  const std::string to_standard_output =
      Make({"--versions=3.00A", "orig/A.EXE", "fixed/A.EXE"}).output;
  EXPECT_NE(to_standard_output.find("\r\nC3.00A\r\n"), std::string::npos);
  dir_.Write("OLD.PAT", std::string(100000, 'x'));  // longer than the patch: emptied first
  for (const std::vector<std::string>& output :
       {std::vector<std::string>{"-o", "OUT.PAT"}, std::vector<std::string>{"--output=OLD.PAT"}}) {
    std::vector<std::string> arguments = output;
    for (const char* word : {"--versions", "3.00A", "orig/A.EXE", "fixed/A.EXE"}) {
      arguments.push_back(word);
    }
    const ProcessResult made = Make(arguments);
    EXPECT_EQ(made.exit_status, 0) << made.errors;
    EXPECT_EQ(made.output, "");
    const std::string file = output[0] == "-o" ? "OUT.PAT" : "OLD.PAT";
    EXPECT_TRUE(dir_.Read(file) == to_standard_output) << file;
  }
  // Never over one of its inputs, under whatever name.
  ASSERT_TRUE(dir_.HardLink("orig/A.EXE", "ALIAS.EXE"));
  for (const std::string name : {"orig/A.EXE", "fixed/A.EXE", "ALIAS.EXE"}) {
    const ProcessResult refused = Make({"-o", name, "orig/A.EXE", "fixed/A.EXE"});
    EXPECT_EQ(refused.exit_status, 1) << name;
    EXPECT_NE(refused.errors.find("is one of the files the patch is made from"), std::string::npos)
        << refused.errors;
  }
  EXPECT_TRUE(dir_.Read("orig/A.EXE") == original);
  EXPECT_TRUE(dir_.Read("fixed/A.EXE") == fixed);
  // A link is not written through: the file it leads to is the one to name.
  if (!testing::TempDir::kCanLink) return;
  ASSERT_TRUE(dir_.Link("OUT.PAT", "LINK.PAT"));
  const ProcessResult link = Make({"-o", "LINK.PAT", "orig/A.EXE", "fixed/A.EXE"});
  EXPECT_EQ(link.errors,
            "mendex-make: --output LINK.PAT is a symbolic link: name the file it leads to\n");
  EXPECT_TRUE(dir_.Read("OUT.PAT") == to_standard_output);
}

TEST_F(MendexMakeTest, AnOutputNameTheSystemCannotKeepIsRefusedWithItsCause) {
  dir_.Write("orig/A.EXE", SampleBytes(100, 1));
  dir_.Write("fixed/A.EXE", SampleBytes(100, 2));
  const auto names_in_work = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/work")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const struct {
    std::string output;
    const char* why;   // a part of the refusal; null where the file is made
    std::string made;  // the file then made in work/
  } cases[] = {
#ifdef _WIN32
      // Windows drops the dot or the blank, reads a stream of another file, opens the device:
      // no Command Prompt could type, rename or delete the file, and mendex could not find it.
      {"work\\FIX.PAT ", "it ends in a dot or a blank", ""},
      {"work\\FIX.PAT.", "it ends in a dot or a blank", ""},
      {"work\\FIX.PAT:hidden", "it holds a colon", ""},
      {"work/FIX.PAT::$DATA", "it holds a colon", ""},
      {"work\\NUL", "a device of Windows", ""},
      {"work\\nul.pat", "a device of Windows", ""},
      {"CON:", "a device of Windows", ""},
      {"work\\COM1 .PAT", "a device of Windows", ""},
      {"work\\FIX.PAT", nullptr, "FIX.PAT"},
      {dir_.path().substr(0, 2) + "work\\DRIVE.PAT", nullptr, "DRIVE.PAT"},
#else
      {"work/FIX.PAT ", nullptr, "FIX.PAT "},
      {"work/FIX.PAT:hidden", nullptr, "FIX.PAT:hidden"},
      {"work/NUL", nullptr, "NUL"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const std::vector<std::string> before = names_in_work();
    const ProcessResult result =
        Make({"--no-signature", "-o", c.output, "orig/A.EXE", "fixed/A.EXE"});
    if (c.why == nullptr) {
      EXPECT_EQ(result.exit_status, 0) << result.errors;
      EXPECT_TRUE(dir_.Exists("work/" + c.made));
      continue;
    }
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.errors.rfind(
                  "mendex-make: --output " + c.output + " cannot be the name of a file: ", 0),
              0u)
        << result.errors;
    EXPECT_NE(result.errors.find(c.why), std::string::npos) << result.errors;
    EXPECT_EQ(names_in_work(), before);  // nothing made, not even a file beside it
  }
}

TEST_F(MendexMakeTest, AnOutputThatCannotBeWrittenWholeLeavesTheFileItWouldReplace) {
  // The patch file is made under a name of its own beside the output and put in its place only
  // once it is whole: a write that fails leaves the old file, and nothing beside it.
  const std::string original = SampleBytes(4000, 3);
  std::string fixed = original;
  fixed[2000] = static_cast<char>(~fixed[2000]);
  dir_.Write("orig/A.EXE", original);
  dir_.Write("fixed/A.EXE", fixed);
  dir_.Write("work/OUT.PAT", "the old patch file");
  testing::ScriptedSystem system(dir_.folder(), "");
  testing::FaultSystem faults(system);
  faults.FailAt(testing::FaultSystem::Op::kWrite, "", ENOSPC);
  EXPECT_EQ(RunMendexMake(faults, {"-o", "work/OUT.PAT", "orig/A.EXE", "fixed/A.EXE"}), 1);
  EXPECT_NE(system.errors.find("cannot write work/OUT.PAT"), std::string::npos) << system.errors;
  EXPECT_EQ(dir_.Read("work/OUT.PAT"), "the old patch file");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/work")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"OUT.PAT"});
}

TEST_F(MendexMakeTest, TheSignatureTellsTheBuildFromOtherProgramsOfItsFormat) {
  // A patch for a copy of one program of the system: a dozen others of the same format (every
  // one of them starts with the same header) are refused at the F line, before any block.
  // The host's programs: under Wine too, where they are on drive Z:.
  const auto read = [](const std::string& path) {
    std::ifstream in(testing::HostPath(path), std::ios::binary);
    // A file that can't be opened gives an empty string, and the callers take that to mean the
    // program isn't there.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string program = "/bin/ls";
  const std::string original = read(program);
  if (original.empty()) GTEST_SKIP() << program << " cannot be read here";
  std::string fixed = original;
  // Three fifths of the way in is far beyond the header: for a file of 100,000 bytes the change
  // covers 60,000 to 60,007.
  const std::size_t at = original.size() * 3 / 5;
  for (std::size_t i = at; i < at + 8; ++i) fixed[i] = static_cast<char>(~fixed[i]);
  dir_.Write("orig/TOOL.EXE", original);
  dir_.Write("fixed/TOOL.EXE", fixed);
  const ProcessResult made = Make({"orig/TOOL.EXE", "fixed/TOOL.EXE"});
  ASSERT_EQ(made.exit_status, 0) << made.errors;
  dir_.Write("work/FIX.PAT", made.output);
  int refused = 0;
  for (const char* other : {"/bin/cp", "/bin/mv", "/bin/cat", "/bin/grep", "/bin/sed", "/bin/tar",
                            "/bin/gzip", "/usr/bin/find", "/usr/bin/sort", "/usr/bin/head",
                            "/usr/bin/tail", "/usr/bin/env", "/bin/chmod", "/bin/date"}) {
    const std::string bytes = read(other);
    if (bytes.empty()) continue;
    dir_.Write("work/TOOL.EXE", bytes);
    const ProcessResult result = MendexInWork("FIX.PAT");
    // "does not" belongs to the refusal by signature. A refusal by a block's old bytes says "is
    // not the", as the round trip test expects, so this wording shows that the F line did the
    // work.
    EXPECT_NE(result.output.find("The version of TOOL.EXE that you are trying to patch does not"),
              std::string::npos)
        << other << "\n"
        << result.output;
    EXPECT_TRUE(dir_.Read("work/TOOL.EXE") == bytes) << other;
    ++refused;
  }
  // Programs missing from the host are skipped, so at least 12 of the 14 have to be tried;
  // otherwise a bare system would pass without showing much.
  EXPECT_GE(refused, 12);
  // The copy it was made for passes.
  dir_.Write("work/TOOL.EXE", original);
  // The control: a signature that refused everything would satisfy the loop above.
  EXPECT_EQ(MendexInWork("FIX.PAT").exit_status, 0);
  EXPECT_TRUE(dir_.Read("work/TOOL.EXE") == fixed);
}

TEST_F(MendexMakeTest, ASignatureChosenByHandIsTakenWhenEveryFileHoldsIt) {
  std::string original = SampleBytes(4000, 4);
  // From byte 100, 67 values of three digits each: too many for one line.
  for (std::size_t i = 0; i < 67; ++i) original[100 + i] = static_cast<char>(150 + i);
  std::string fixed = original;
  fixed[3000] = static_cast<char>(~fixed[3000]);
  dir_.Write("orig/A.EXE", original);
  dir_.Write("fixed/A.EXE", fixed);
  const ProcessResult made = Make({"--signature-at=100:4", "orig/A.EXE", "fixed/A.EXE"});
  ASSERT_EQ(made.exit_status, 0) << made.errors;
  std::string list;
  for (std::size_t i = 100; i < 104; ++i) {
    list += (i > 100 ? "," : "") + std::to_string(static_cast<unsigned char>(original[i]));
  }
  EXPECT_NE(made.output.find("\r\nF4:" + list + "\r\n"), std::string::npos) << made.output;
  // The longest signature takes two F lines, the second declaring the whole length, and
  // mendex finds all of it in the original.
  const ProcessResult longest = Make({"--signature-at=100:67", "orig/A.EXE", "fixed/A.EXE"});
  ASSERT_EQ(longest.exit_status, 0) << longest.errors;
  const std::size_t second = longest.output.find("\r\nF67:");
  EXPECT_NE(second, std::string::npos) << longest.output;
  EXPECT_LT(longest.output.find("\r\nF"), second) << longest.output;
  EXPECT_EQ(longest.output.find("\r\nF", second + 2), std::string::npos) << longest.output;
  dir_.Write("work/FIX.PAT", longest.output);
  dir_.Write("work/A.EXE", original);
  EXPECT_EQ(MendexInWork("FIX.PAT").exit_status, 0);
  EXPECT_TRUE(dir_.Read("work/A.EXE") == fixed);
  // Bytes that the fix changes are not in the fixed file: refused.
  const ProcessResult refused = Make({"--signature-at=2995:8", "orig/A.EXE", "fixed/A.EXE"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.errors.find("are not in every original and fixed file"), std::string::npos)
      << refused.errors;
}

TEST_F(MendexMakeTest, WarnsOfASignatureThatTellsBuildsApartLessSurely) {
  // Each file differs from its fixed one at byte 3000 only.
  const auto pair = [&](const std::string& name, const std::string& original) {
    // The change at 3000 stays clear of the runs placed at 1000, 1500 and 2000, and of the
    // signatures chosen by hand, so both files of a pair hold them.
    std::string fixed = original;
    fixed[3000] = static_cast<char>(~fixed[3000]);
    dir_.Write("orig/" + name, original);
    dir_.Write("fixed/" + name, fixed);
    return std::vector<std::string>{"orig/" + name, "fixed/" + name};
  };
  const auto with = [](std::string bytes, std::size_t at, const std::string& run) {
    // Replaces as many bytes as it puts in, so the length stays 4000 and the run's surroundings
    // don't move.
    return bytes.replace(at, run.size(), run);
  };
  const std::string varied = SampleBytes(4000, 5);
  // Varied bytes throughout; another program that shares 40 of them; zeros with 20 varied bytes
  // (a run of 16 but none of 48); two files that share only 12 varied bytes, among zeros in one
  // and 0xFF in the other (a run of 8 but none of 16).
  const auto sample = pair("SAMPLE.EXE", varied);
  // The shared bytes stand at 1000 in one file and at 2000 in the other: a signature need only
  // occur in each file, not at the same offset. The 40 bytes hold a run of 16 but not of 48.
  const auto sharing =
      pair("SHARING.EXE", with(SampleBytes(4000, 7), 2000, varied.substr(1000, 40)));
  const auto sparse = pair("SPARSE.EXE", with(std::string(4000, '\0'), 1000, varied.substr(0, 20)));
  // The 12 bytes have zeros around them here and 0xFF in the next file, so the common run can't
  // grow past 12. That leaves room for 8 bytes but not for 16.
  const auto zeros = pair("ZEROS.EXE", with(std::string(4000, '\0'), 1500, varied.substr(0, 12)));
  const auto ones = pair("ONES.EXE", with(std::string(4000, '\xff'), 1500, varied.substr(0, 12)));
  const auto join = [](std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  const std::string shorter = "a shorter signature tells builds apart less surely\n";
  const std::string one_value = " is in files of every build, so it tells no build apart";
  // A single pair is expected to give 48 bytes and several pairs 16, and a warning comes when the
  // search has to settle for less. A signature chosen by hand gets no warning for being short,
  // only for holding one value throughout: bytes 2000 to 2015 of SPARSE.EXE are zeros, and 1496 to
  // 1499 of ONES.EXE are the 0xFF just before the varied run.
  const struct {
    std::vector<std::string> arguments;
    std::string signature;             // how the F line starts
    std::vector<std::string> warning;  // what the one line on standard error holds; none if empty
  } cases[] = {
      {sample, "F48:", {}},
      {join(sample, sharing), "F16:", {}},
      {sparse, "F16:", {"the signature is 16 bytes long, not 48: ", "48 varied bytes", shorter}},
      {join(zeros, ones),
       "F8:",
       {"the signature is 8 bytes long, not 16: ", "share no run of 16", shorter}},
      {join({"--signature-at=100:4"}, sample), "F4:", {}},
      {join({"--signature-at=2000:16"}, sparse),
       "F16:0,0,0,",
       {"every byte of the signature is 0: ", one_value}},
      {join({"--signature-at=2000:1"}, sparse), "F1:0\r\n", {"every byte of the signature is 0: "}},
      {join({"--signature-at=1496:4"}, ones),
       "F4:255,255,",
       {"every byte of the signature is 255: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const ProcessResult made = Make(c.arguments);
    EXPECT_EQ(made.exit_status, 0) << made.errors;
    EXPECT_NE(made.output.find("\r\n" + c.signature), std::string::npos) << made.output;
    if (c.warning.empty()) {
      // A warning nobody needs would be a failure too, so standard error has to be completely
      // empty.
      EXPECT_EQ(made.errors, "");
      continue;
    }
    EXPECT_EQ(made.errors.rfind("mendex-make: warning: ", 0), 0u) << made.errors;
    // The first line end is also the last character, so there is exactly one line of warning.
    EXPECT_EQ(made.errors.find('\n'), made.errors.size() - 1) << made.errors;
    for (const std::string& words : c.warning) {
      EXPECT_NE(made.errors.find(words), std::string::npos) << made.errors;
    }
  }
}

TEST_F(MendexMakeTest, HelpAndVersion) {
  EXPECT_EQ(Make({"--version"}).output.rfind("mendex-make 1.1\nCopyright (c) 2026", 0), 0u);
  const ProcessResult help = Make({"--help"});
  EXPECT_EQ(help.output.rfind("Usage: mendex-make", 0), 0u);
#ifdef _WIN32
  const std::string manual = "The manual, mendex-make.txt beside mendex-make.exe, tells more.\n";
#else
  const std::string manual = "The manual, man mendex-make, tells more.\n";
#endif
  EXPECT_EQ(help.output.substr(help.output.size() - manual.size()), manual);
  EXPECT_EQ(help.exit_status, 0);
}

TEST_F(MendexMakeTest, TheHelpOfEachProgramFitsEightyColumns) {
  for (const char* program : {MENDEX_BINARY, MENDEX_MAKE_BINARY}) {
    SCOPED_TRACE(program);
    testing::ProcessOptions options;
    options.program = program;
    const ProcessResult help = Run({"--help"}, "", options);
    ASSERT_EQ(help.exit_status, 0);
    // A tab would count as one character below but take up more columns on a screen.
    EXPECT_EQ(help.output.find('\t'), std::string::npos);
    std::size_t lines = 0;
    // Takes in a last line without a line end as well: find then gives npos, substr runs to the
    // end of the text, and `start` becomes npos, which ends the loop.
    for (std::size_t start = 0; start < help.output.size(); ++lines) {
      const std::size_t end = help.output.find('\n', start);
      std::string line = help.output.substr(start, end - start);
      // Drops the carriage return that a Windows line end leaves, so it isn't counted as a column.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Columns are characters: the bytes that start one in UTF-8.
      const auto columns =
          std::count_if(line.begin(), line.end(), [](char byte) { return (byte & 0xC0) != 0x80; });
      EXPECT_LE(columns, 80) << line;
      start = end == std::string::npos ? end : end + 1;
    }
    // Keeps an empty or very short help text from passing just because it has no long lines.
    EXPECT_GT(lines, 10u);
  }
}

}  // namespace
}  // namespace mendex
