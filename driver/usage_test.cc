// The command line of the real binary: options as the GNU tools read them, --help and
// --version, and the words after the options as the patch file's name, as the command tail
// always was.
#include <string>
#include <vector>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

// Adds nothing of its own: Run and the folder dir_ come from ProcessTest, and the name groups
// these tests.
class UsageTest : public testing::ProcessTest {};

TEST_F(UsageTest, HelpAndVersionPrintAndTouchNothing) {
  for (const std::string option : {"--version", "-V", "--vers"}) {
    const testing::ProcessResult version = Run({option});
    EXPECT_EQ(version.output,
              "mendex 1.1\n"
              "Copyright (c) 2026 the mendex authors\n"
              "License MIT: <https://opensource.org/licenses/MIT>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n")
        << option;
    EXPECT_EQ(version.exit_status, 0);
  }
  for (const std::string option : {"--help", "-h", "--he"}) {
    const testing::ProcessResult help = Run({option, "FIX.PAT"});
    EXPECT_EQ(help.output.rfind("Usage: mendex [OPTION]... [PATCHFILE]\n", 0), 0u) << help.output;
    // The manual where it is on the system: a text file beside the program in the Windows zip.
#ifdef _WIN32
    const char* manual = "The manual, mendex.txt beside mendex.exe, explains";
#else
    const char* manual = "The manual, man mendex, explains";
#endif
    for (const std::string listed :
         {"--yes", "--dry-run", "--verbose", "--backup", manual, "mendex-make --check PATCHFILE"}) {
      EXPECT_NE(help.output.find(listed), std::string::npos) << listed;
    }
    EXPECT_EQ(help.output.find('\x1b'), std::string::npos);  // no clear screen
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.errors, "");
  }
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});
}

TEST_F(UsageTest, TextThatCannotReachStandardOutputIsToldOnStandardError) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full";
#endif
  dir_.Write("FIX.PAT", testing::PatchText({"END"}));
  const std::string full = "mendex: standard output: error 61: the disk is full (";
  const std::string make_full = "mendex-make: standard output: error 61: the disk is full (";
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    std::string told;
    int exit_status;
  } cases[] = {
      {MENDEX_BINARY, {"--help"}, full, 2},
      {MENDEX_BINARY, {"--version"}, full, 2},
      {MENDEX_MAKE_BINARY, {"--help"}, make_full, 1},
      {MENDEX_MAKE_BINARY, {"--version"}, make_full, 1},
      {MENDEX_MAKE_BINARY, {"--check", "FIX.PAT"}, make_full, 1},
  };
  for (const auto& c : cases) {
    testing::ProcessOptions options =
        testing::ProcessOptions::Under({"sh", "-c", "exec \"$@\" >/dev/full", "sh"});
    options.program = c.program;
    const testing::ProcessResult result = Run(c.arguments, "", options);
    EXPECT_EQ(result.errors.rfind(c.told, 0), 0u)
        << c.program << " " << c.arguments[0] << ": " << result.errors;
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    EXPECT_EQ(result.exit_status, c.exit_status) << c.program << " " << c.arguments[0];
  }
}

TEST_F(UsageTest, ACommandLineThatCannotBeReadSaysWhyAndTouchesNothing) {
  // With a patch file in place, an empty output below shows that the run stopped at the command
  // line and not at a missing file.
  dir_.Write("FIX.PAT", testing::PatchText({"END"}));
  const std::string try_help = "Try 'mendex --help' for more information.\n";
  // The value after "=" is left out of the message for an unknown option, and in "-yx" the valid y
  // does not save the x. Each case needs at least one argument, since the first one labels a
  // failure.
  const struct {
    std::vector<std::string> arguments;
    std::string told;
  } cases[] = {
      {{"--hlep"}, "mendex: unrecognized option '--hlep'\n"},
      {{"--hlep=x", "FIX.PAT"}, "mendex: unrecognized option '--hlep'\n"},
      {{"-x", "FIX.PAT"}, "mendex: invalid option -- 'x'\n"},
      {{"-yx"}, "mendex: invalid option -- 'x'\n"},
      {{"--yes=please", "FIX.PAT"}, "mendex: option '--yes' doesn't allow an argument\n"},
      {{"--ver"}, "mendex: option '--ver' is ambiguous; possibilities: '--version' '--verbose'\n"},
      {{"-\x1b[2J"}, "mendex: invalid option -- '\x1b'\n"},  // to a file: as it is
  };
  for (const auto& c : cases) {
    const testing::ProcessResult result = Run(c.arguments);
    EXPECT_EQ(result.errors, c.told + try_help) << c.arguments[0];
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exit_status, 2);
  }
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"FIX.PAT"});
}

TEST_F(UsageTest, TheWordsAfterTheOptionsAreThePatchFileName) {
  // The line after the quote mark is printed by the run, which proves that this file was read and
  // no help shown.
  dir_.Write("--help", testing::PatchText({"'a patch file named --help", "END"}));
  // The leading "./" keeps the word from starting with "-", so it is taken as a name. The program
  // shows names in capitals, though the file on disk is in small letters.
  EXPECT_EQ(Run({"./--help"}).output, testing::Opening("./--HELP") +
                                          testing::Lines({"a patch file named --help"}) +
                                          testing::Completion());
  EXPECT_EQ(Run({"--", "--help"}).output, testing::Opening("--HELP") +
                                              testing::Lines({"a patch file named --help"}) +
                                              testing::Completion());
  // Once the name has begun, the words that follow are the name, whatever they start with.
  EXPECT_NE(Run({"-y", "my", "-v", "fix.pat"})
                .output.find("The patch file MY -V FIX.PAT does not exist in the current"),
            std::string::npos);
  // The leading blank makes this word a name and not an option, yet the message shows the name
  // without it.
  EXPECT_NE(Run({" --version"}).output.find("The patch file --VERSION does not exist"),
            std::string::npos);
  // A lone "-" is an ordinary file name here, not a sign for standard input.
  EXPECT_NE(Run({"-"}).output.find("The patch file - does not exist"), std::string::npos);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"--help"});
}

}  // namespace
}  // namespace mendex
