// Patch files that anyone may have typed or damaged: every one gets the behaviour the format
// defines, with no crash, no unbounded memory, and no time that grows with a number's exponent.
#include <string>
#include <vector>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Completion;
using testing::Lines;
using testing::Opening;
using testing::Patch;

class HostilePatchTest : public testing::ProcessTest {
 protected:
  HostilePatchTest() { dir_.Write("A.EXE", kOriginal); }

  static std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
  }

  const std::string kOriginal = testing::SampleBytes(40000);
};

TEST_F(HostilePatchTest, OddBytesAndOverlongLinesAreReadAsTheFormatSays) {
  const std::string dashes(1000, '-');
  const struct {
    std::string name;
    std::string bytes;
    std::string output;
  } cases[] = {
      // A NUL in the first line marks a file that is no text (UTF-16, say): refused before it.
      {"a NUL byte in a comment", std::string("'x\r\n'A\0B\r\nEND\r\n", 14),
       Opening("FIX.PAT") + "x\n" + std::string("A\0B\n", 4) + Completion()},
      {"a NUL byte in a target name", std::string("'x\r\nXA\0B\r\nEND\r\n", 14),
       Opening("FIX.PAT") + "x\n" + testing::ErrorReport(75)},
      {"a NUL byte in the first line", std::string("'A\0B\r\nEND\r\n", 10),
       Lines({"Korvex Patch Program Version 1.1", ""}) + testing::ErrorReport(54)},
      // The first line is the one the reader reads: to its return, or in a file of Unix line
      // ends to its line feed, and no longer than 255 characters.
      {"a NUL byte on a later line of a file of returns alone", std::string("'x\r'A\0B\rEND\r", 12),
       Opening("FIX.PAT") + "x\n" + std::string("A\0B\n", 4) + Completion()},
      {"a NUL byte on a later line of a file of Unix line ends",
       std::string("'x\n'A\0B\nEND\n", 12),
       Opening("FIX.PAT") + "x\n" + std::string("A\0B\n", 4) + Completion()},
      {"a NUL byte after a line feed inside the first line", std::string("'x\n\0\r\nEND\r\n", 11),
       Lines({"Korvex Patch Program Version 1.1", ""}) + testing::ErrorReport(54)},
      {"a NUL byte past the first 255 characters of the first line",
       "'" + std::string(254, 'x') +
           std::string("\0\r\nEND\r\n", 8),  // the NUL: a line passed over
       Opening("FIX.PAT") +
           Lines({std::string(80, 'x'), std::string(80, 'x'), std::string(80, 'x'),
                  std::string(14, 'x')}) +
           Completion()},
      {"bytes above 127, upper-cased in code page 437", "'M\x81ller \xc9\xcd\xbb\r\nV\x81\xff\r\n",
       Opening("FIX.PAT") + Lines({"M\x81ller \xc9\xcd\xbb"}) +
           testing::VersionMismatch("\x9a\xff") + testing::Terminated()},
      // The comment's first 255 characters are the comment; the rest are lines of their own,
      // which start with a dash and are ignored.
      {"a line of a thousand characters", "'" + dashes + "\r\nEND\r\n",
       Opening("FIX.PAT") +
           Lines({dashes.substr(0, 80), dashes.substr(0, 80), dashes.substr(0, 80),
                  dashes.substr(0, 14)}) +
           Completion()},
      {"long runs of returns and line feeds",
       Repeated("\r\n\n\n\r\r\r\n\r", 20000) + "'x\r\nEND\r\n",
       Opening("FIX.PAT") + Lines({"x"}) + Completion()},
      {"a hundred thousand Unix line ends", Repeated("\n", 100000) + "'x\nEND\n",
       Opening("FIX.PAT") + Lines({"x"}) + Completion()},
      {"an offset of two hundred digits", "XA\r\nPA\r\nS" + std::string(200, '9') + ":1:217:0\r\n",
       Opening("FIX.PAT") + testing::ErrorReport(6)},
      {"a value with a huge exponent", "XA\r\nPA\r\nS0:1:217:0\r\nD1E999999\r\n",
       Opening("FIX.PAT") + testing::ErrorReport(6)},
  };
  for (const auto& c : cases) {
    dir_.Write("FIX.PAT", c.bytes);
    EXPECT_EQ(Run({"FIX.PAT"}).output, c.output) << c.name;
  }
  EXPECT_TRUE(dir_.Read("A.EXE") == kOriginal);
}

TEST_F(HostilePatchTest, NumbersOfHundredsOfDigitsAndTinyExponentsKeepTheirValues) {
  // 200 zeros before 66 is 66; 1E-999999 and 1E-9999999 are 0; so is 0.000...5.
  const Patch patch = Patch{"XA", "PA"}
                          .Block("S0:4:217:", {"D" + std::string(200, '0') + "66,1E-999999",
                                               "1E-9999999,0." + std::string(200, '0') + "5"})
                          .Line("END");
  const testing::ProcessResult result = RunPatch(patch);
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  std::string patched = kOriginal;
  patched.replace(0, 4, std::string("B\0\0\0", 4));
  EXPECT_TRUE(dir_.Read("A.EXE") == patched);
}

TEST_F(HostilePatchTest, AListOf32767TinyNumbersIsReadInNoTime) {
  // Reading each of these once cost time in proportion to its exponent: minutes for the list.
  std::vector<std::string> lines{"D1E-9999999"};
  for (int value = 1; value < 32767;) {
    std::string line;
    for (int on_line = 0; on_line < 20 && value < 32767; ++on_line, ++value) {
      line += (line.empty() ? "" : ",") + std::string("1E-9999999");
    }
    lines.push_back(line);
  }
  Patch patch{"XA", "PA"};
  patch.Block("S1000:32767:217:", lines).Line("END");
  const testing::ProcessResult result = RunPatch(patch);
  EXPECT_EQ(result.output, Opening("FIX.PAT") + Completion());
  std::string patched = kOriginal;
  patched.replace(1000, 32767, std::string(32767, '\0'));
  EXPECT_TRUE(dir_.Read("A.EXE") == patched);
}

}  // namespace
}  // namespace mendex
