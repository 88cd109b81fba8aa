// The mistakes of a person who types the example's correction from print, or pastes it from an
// e-mail, each tried on the real binaries: mendex-make --check names it at its line with its
// cause and fails, where mendex would do nothing or only part and say "Patch sequence
// complete.", or stop with a cause that points elsewhere.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/process_fixture.h"

namespace mendex {
namespace {

using testing::ProcessResult;

std::string ReadExampleFile(const std::string& name) {
  std::ifstream in(std::string(MENDEX_SOURCE_DIR) + "/example/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// LINKFIX.PAT, its lines as the example has them (each ends in CR LF):
//   1-3 comments, 4 V1.1, 5 C3.00A, 6 F13:86,101,...,65, 7 XKLINK.EXE, 8 PKLINK,
//   9 S1024:3:217:-3826, 10 M3:1:117,10, 11 144, 12 D235,1,144,
//   13 S2318:4:217:-5026, 14 M4:1:115,105,115,101, 15 D256,256,122,256, 16 a comment, 17 END.
const std::string kExample = ReadExampleFile("LINKFIX.PAT");

// The example, or `text`, with `from`, which it holds, typed as `to`.
std::string Typed(const std::string& from, const std::string& to, std::string text = kExample) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The example with every line behind `quote`.
std::string Quoted(const std::string& quote) {
  std::string text = quote + kExample;
  for (std::size_t at = text.find("\r\n"); at + 2 < text.size(); at = text.find("\r\n", at + 2)) {
    text.insert(at + 2, quote);
  }
  return text;
}

class TypistTest : public testing::ProcessTest {
 protected:
  TypistTest() { dir_.Write("KLINK.EXE", ReadExampleFile("KLINK.EXE")); }

  ProcessResult Check(const std::string& patch) {
    dir_.Write("FIX.PAT", patch);
    return Run({"--check", "FIX.PAT"}, "", testing::ProcessOptions::Of(MENDEX_MAKE_BINARY));
  }
};

TEST_F(TypistTest, TheExampleAsShippedPassesTheCheck) {
  const ProcessResult checked = Check(kExample);
  EXPECT_EQ(checked.exit_status, 0) << checked.output;
  EXPECT_EQ(checked.output.find("warning"), std::string::npos) << checked.output;
}

TEST_F(TypistTest, EachMistakeIsNamedAtItsLineWithItsCause) {
  const struct {
    const char* what;
    std::string patch;
    int line;           // where the report names it
    std::string words;  // what it says there: "warning: ...", "note: ...", "error: ..."
    // How many ways to make the checksum match it names; -1: no matter. Where the file tells,
    // one remains.
    int candidates = -1;
    bool file_here = true;  // KLINK.EXE, as shipped, is in the folder
  } cases[] = {
      // The text alone tells these, with no file here.
      {"a misspelled P name, the file not here", Typed("PKLINK", "PKLNK"), 8,
       "warning: 'KLNK.EXE': no X line lists it: mendex opens no file for it, and the blocks "
       "after it reach none (the X line lists 'KLINK.EXE')",
       -1, false},
      {"a letter in the offset, the file not here", Typed("S1024:", "S1O24:"), 9,
       "warning: '1O24' is read as 1: the number ends before 'O24'", -1, false},
      {"an M value, the file not here to tell which", Typed("M3:1:117,10", "M3:1:117,16"), 10,
       "note: with 10 in place of 16 on line 10 the checksum matches", 3, false},
      // What mendex passes over without a word.
      {"a misspelled P name", Typed("PKLINK", "PKLNK"), 8,
       "warning: 'KLNK.EXE': no X line lists it: mendex opens no file for it, and the blocks "
       "after it reach none (the X line lists 'KLINK.EXE')"},
      {"a blank after the P name", Typed("PKLINK", "PKLINK "), 8,
       "warning: 'KLINK .EXE': no X line lists it: mendex opens no file for it, and the blocks "
       "after it reach none (the X line lists 'KLINK.EXE': the names differ in their blanks, "
       "which mendex keeps)"},
      {"a blank before the X name", Typed("XKLINK.EXE", "X KLINK.EXE"), 7,
       "warning: ' KLINK.EXE' is not here, but 'KLINK.EXE' is: mendex looks for the name as it "
       "stands, blanks and all"},
#ifdef _WIN32
      // Windows drops a blank at the end of a name: mendex refuses such a name instead.
      {"a blank after the X name", Typed("XKLINK.EXE", "XKLINK.EXE "), 7,
       "error: KLINK.EXE : a name that ends in a dot or a blank names no file (error 75)"},
#else
      {"a blank after the X name", Typed("XKLINK.EXE", "XKLINK.EXE "), 7,
       "warning: 'KLINK.EXE ' is not here, but 'KLINK.EXE' is: mendex looks for the name as it "
       "stands, blanks and all"},
#endif
      {"a tab before the X line", Typed("XKLINK.EXE", "\tXKLINK.EXE"), 7,
       "warning: mendex passes over a line that starts with a tab: without it, it is an X line"},
      {"the P line with no X line before it", Typed("XKLINK.EXE", "\tXKLINK.EXE"), 8,
       "warning: 'KLINK.EXE': no X line comes before it: mendex opens no file for it, and the "
       "blocks after it reach none"},
      {"the blocks after it", Typed("PKLINK", "PKLNK"), 9,
       "note: KLNK.EXE: passed over: no X line lists it"},
      {"an e-mail quote on every line", Quoted("> "), 1,
       "warning: mendex passes over this line and 16 more that start with '>', as e-mail quotes "
       "a text: without the quotes, each is a line it reads (this one a comment)"},
      {"a quote without its blank", Quoted(">"), 1,
       "warning: mendex passes over this line and 16 more that start with '>'"},
      {"a comment wrapped onto a line that starts as a P line",
       Typed("S2318", "'The second correction\r\nputs the message right\r\nS2318"), 14,
       "warning: 'UTS THE MESSAGE RIGHT.EXE': no X line lists it: mendex opens no file for it, "
       "and the blocks after it reach none (is the line the rest of a line that wrapped?)"},
      {"a second correction after the END line", kExample + Typed("S1024", "S1030"), 18,
       "warning: mendex reads nothing after the END line at line 17: the 17 lines from here on "
       "are never read, 2 blocks among them: to apply a second correction, put it in a patch "
       "file of its own, or take that END line out"},
      {"a line feed alone in a file of returns", Typed("XKLINK.EXE\r\n", "XKLINK.EXE\n"), 7,
       "warning: mendex reads lines 7 to 8 as one: they end in a line feed alone, in a file "
       "whose lines end in a return (save it with one kind of line ends)"},
      // A signature typed wrong: where the file holds it but for that value.
      {"a wrong digit in the F line", Typed("F13:86,101,114", "F13:86,101,115"), 6,
       "note: KLINK.EXE holds the signature at offset 526 but for value 3 of line 6: 114 there, "
       "where the line gives 115"},
      {"the F line named for the refusal", Typed("F13:86,101,114", "F13:86,101,115"), 6,
       "error: KLINK.EXE: refused: the signature of line 6 is not in it: it is not the expected "
       "build, or a value there is mistyped"},
      {"a letter O for a zero in the F line", Typed(",111,110,32", ",111,11O,32"), 6,
       "warning: '11O' is read as 11: the number ends before 'O' ('110', with digits for the "
       "letters?)"},
      {"the O's value against the file", Typed(",111,110,32", ",111,11O,32"), 6,
       "note: KLINK.EXE holds the signature at offset 526 but for value 7 of line 6: 110 there, "
       "where the line gives 11 (typed '11O')"},
      {"an l for a one in the F line", Typed(",101,114", ",l01,114"), 6,
       "warning: 'l01' is read as 0: it is no number ('101', with digits for the letters?)"},
      {"an F line wrapped onto two", Typed("110,32,51", "110,\r\n32,51"), 7,
       "note: an F line does not go on on the next line: give its values as F lines of their "
       "own, each with the length the signature has once its own are added: "
       "'F7:86,101,114,115,105,111,110' and then 'F13:32,51,46,48,48,65'"},
      // A block typed wrong: what the file shows, and what the text does.
      {"an M value whose digit the file shows", Typed("M3:1:117,10", "M3:1:117,16"), 10,
       "note: with 10 in place of 16 on line 10 the checksum matches, and KLINK.EXE holds 10 at "
       "offset 1025",
       1},
      {"an M value typed one too high", Typed("M3:1:117,10", "M3:1:118,10"), 10,
       "note: with 117 in place of 118 on line 10 the checksum matches, and KLINK.EXE holds 117 "
       "at offset 1024",
       1},
      {"a letter in an M value", Typed("M3:1:117,10", "M3:1:117,1O"), 10,
       "note: with 10 in place of 1O on line 10 the checksum matches, and KLINK.EXE holds 10 at "
       "offset 1025",
       1},
      // The M values the file holds as typed are no candidates: of four, three remain.
      {"a D value typed wrong", Typed("D235,1,144", "D235,1,194"), 12,
       "note: with 144 in place of 194 on line 12 the checksum matches", 3},
      {"a value out of range", Typed("D235,1,144", "D235,1,300"), 12,
       "error: value 3 of the D list is 300: a byte is 0 to 255, and 256 stands for any byte"},
      {"a letter in the offset", Typed("S1024:", "S1O24:"), 9,
       "warning: '1O24' is read as 1: the number ends before 'O24' ('1024', with digits for the "
       "letters?)"},
      // The S line made to match the checksum that mendex gave for the block as typed.
      {"an l for a one, its S line made to match",
       Typed("S1024:3:217:-3826", "S1024:3:217:-3880", Typed("D235,1,144", "D235,l,144")), 12,
       "warning: 'l' is read as 0: it is no number ('1', with digits for the letters?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file_here) {
      dir_.Write("KLINK.EXE", ReadExampleFile("KLINK.EXE"));
    } else {
      dir_.Remove("KLINK.EXE");
    }
    const ProcessResult checked = Check(c.patch);
    EXPECT_EQ(checked.exit_status, 1) << checked.output;
    const std::string expected = "FIX.PAT:" + std::to_string(c.line) + ": " + c.words;
    EXPECT_NE(checked.output.find(expected), std::string::npos) << expected << "\nnot in:\n"
                                                                << checked.output;
    if (c.candidates >= 0) {
      int named = 0;
      for (std::size_t at = checked.output.find("the checksum matches"); at != std::string::npos;
           at = checked.output.find("the checksum matches", at + 1)) {
        ++named;
      }
      EXPECT_EQ(named, c.candidates) << checked.output;
    }
  }
}

}  // namespace
}  // namespace mendex

namespace mendex {
namespace {

// mendex itself: the transcript of each run is the one it always was; what it passed over, and
// where the cause of an end stands, go to standard error.
TEST_F(TypistTest, MendexTellsOnStandardErrorWhatItPassedOverAndWhereTheCauseStands) {
  const std::string way = "mendex: mendex-make --check FIX.PAT lists every problem at once\n";
  const std::string exe = ReadExampleFile("KLINK.EXE");
  const std::string missing =
      testing::Patch{"XKLINK.EXE,KLINK2.EXE", "PKLINK2"}.Block("S0:1:217:", {"D65"}).Text() +
      "END\r\n";
  const struct {
    const char* what;
    std::string patch;
    std::vector<std::string> options;
    std::string errors;
    int exit_status;
  } cases[] = {
      {"a misspelled P name",
       Typed("PKLINK", "PKLNK"),
       {},
       "mendex: FIX.PAT:8: KLNK.EXE: no X line lists it: the blocks after this P line reach no "
       "file under its name\n",
       0},
      {"a misspelled P name, with -v",
       Typed("PKLINK", "PKLNK"),
       {"-v"},
       "mendex: FIX.PAT:8: KLNK.EXE: no X line lists it: the blocks after this P line reach no "
       "file under its name\n"
       "FIX.PAT:9: KLNK.EXE: offset 1024, 3 bytes: passed over: no X line lists it\n"
       "FIX.PAT:13: KLNK.EXE: offset 2318, 4 bytes: passed over: no X line lists it\n",
       0},
      {"a listed target missing, with -y", missing, {"-y"}, "", 0},
      {"a listed target missing, with -y and -v",
       missing,
       {"-y", "-v"},
       "FIX.PAT:1: KLINK2.EXE: not present: passed over\n"
       "FIX.PAT:3: KLINK2.EXE: offset 0, 1 byte: passed over: not present\n",
       0},
      {"a wrong digit in the F line",
       Typed("F13:86,101,114", "F13:86,101,115"),
       {},
       "mendex: FIX.PAT:6: KLINK.EXE: refused: the signature of line 6 is not in it: it is not "
       "the expected build, or a value there is mistyped\n" +
           way,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("KLINK.EXE", exe);
    dir_.Write("FIX.PAT", c.patch);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("FIX.PAT");
    const ProcessResult run = Run(arguments, "Y\n");
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.errors, c.errors);
  }
  // The misspelled P name's transcript is that of the patch file as shipped, which writes.
  dir_.Write("KLINK.EXE", exe);
  dir_.Write("FIX.PAT", kExample);
  const std::string shipped = Run({"FIX.PAT"}, "Y\n").output;
  dir_.Write("KLINK.EXE", exe);
  dir_.Write("FIX.PAT", Typed("PKLINK", "PKLNK"));
  EXPECT_EQ(Run({"FIX.PAT"}, "Y\n").output, shipped);
  EXPECT_TRUE(dir_.Read("KLINK.EXE") == exe);
}

}  // namespace
}  // namespace mendex
