// The bundled example, run as the README runs it: a complete patch, then the same patch found
// already present.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Lines;

// Runs the built programs as separate processes on the bundled example and compares their output
// and the files they leave. The tests work on copies in the fixture's temporary folder, so the
// example itself stays as it was. The first applies the bundled patch twice, the second has
// mendex-make produce a patch from the same change, and the third runs the demo script. All three
// rest on one change: 117,10 becomes 235,1 at offset 1024, and an "s" becomes "z" at 2320. The
// files are read in binary mode, which keeps their CR LF pairs and other bytes as they are.
std::string ReadExampleFile(const std::string& name) {
  std::ifstream in(std::string(MENDEX_SOURCE_DIR) + "/example/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ExampleTest : public testing::ProcessTest {};

TEST_F(ExampleTest, PatchesTheExampleThenFindsItAlreadyPresent) {
  const std::string exe = ReadExampleFile("KLINK.EXE");
  // A file that cannot be opened reads as an empty string, so this stops the test before the
  // offsets below are used.
  ASSERT_EQ(exe.size(), 6144u);
  dir_.Write("KLINK.EXE", exe);
  dir_.Write("LINKFIX.PAT", ReadExampleFile("LINKFIX.PAT"));

  // Both runs print this same beginning, up to the question and its answer; they differ only in
  // what follows.
  const std::string asked =
      testing::Opening("LINKFIX.PAT") +
      Lines({"Korvex Linker 3.00A: correction 1 of 1 from Quorrel Publishing",
             "  - the linker no longer skips its segment size check",
             "  - the message about a too small buffer is spelled correctly"}) +
      testing::Compatibility("3.00A") + Lines({testing::kContinueQuestion + "Y"});
  const std::string end =
      Lines({"End of correction 1 for the Korvex Linker 3.00A."}) + testing::Completion();

  testing::ProcessResult result = Run({"LINKFIX.PAT"}, "Y\n");
  EXPECT_EQ(result.output, asked + end);
  std::string patched = exe;
  // The three bytes are 235, 1 and 144, and the last equals the one already there, so only two
  // change. The literal's length is found by its closing NUL, so a zero byte in it would cut it
  // short.
  patched.replace(1024, 3, "\xeb\x01\x90");
  patched[2320] = 'z';
  EXPECT_TRUE(dir_.Read("KLINK.EXE") == patched);

  // The second run meets the new bytes in both places, so it reports the file twice, once for each
  // change, and still completes.
  result = Run({"LINKFIX.PAT"}, "Y\n");
  EXPECT_EQ(result.output, asked +
                               Lines({"This patch is already present in file KLINK.EXE.",
                                      "This patch is already present in file KLINK.EXE."}) +
                               end);
  EXPECT_TRUE(dir_.Read("KLINK.EXE") == patched);
}

TEST_F(ExampleTest, MendexMakeMakesThePatchOfTheExampleToTheByte) {
  // On every system the same bytes: the CR LF lines of a DOS text file, the signature from the
  // same 48 bytes before the first change, wrapped at the width asked for.
  const std::string exe = ReadExampleFile("KLINK.EXE");
  std::string fixed = exe;
  fixed.replace(1024, 3, "\xeb\x01\x90");
  fixed[2320] = 'z';
  dir_.MakeFolder("orig");
  dir_.MakeFolder("fixed");
  dir_.Write("orig/KLINK.EXE", exe);
  dir_.Write("fixed/KLINK.EXE", fixed);
  const auto make = [&](std::vector<std::string> width) {
    width.insert(width.end(), {"--versions=3.00A", "orig/KLINK.EXE", "fixed/KLINK.EXE"});
    const testing::ProcessResult made =
        Run(width, "", testing::ProcessOptions::Of(MENDEX_MAKE_BINARY));
    EXPECT_EQ(made.exit_status, 0) << made.errors;
    return made.output;
  };
  // Lines of at most 72 columns: the signature's 48 values on three cumulative F lines.
  EXPECT_EQ(make({}),
            "'Patch file for KLINK.EXE, made by mendex-make\r\nV1.1\r\nC3.00A\r\n"
            "F19:115,105,111,110,32,51,46,48,48,65,32,32,67,111,112,121,114,105,103\r\n"
            "F37:104,116,32,81,117,111,114,114,101,108,32,80,117,98,108,105,115,104\r\n"
            "F48:105,110,103,0,0,0,0,0,0,0,0"
            "\r\nXKLINK.EXE\r\nPKLINK.EXE\r\nS1024:2:217:-3122\r\nM2:1:117,10\r\nD235,1\r\n"
            "S2320:1:217:-2636\r\nM1:1:115\r\nD122\r\nEND\r\n");
  // As wide as a line may be, the patch file as it always was.
  EXPECT_EQ(make({"--width=255"}),
            "'Patch file for KLINK.EXE, made by mendex-make\r\nV1.1\r\nC3.00A\r\n"
            "F48:115,105,111,110,32,51,46,48,48,65,32,32,67,111,112,121,114,105,103,104,116,32,"
            "81,117,111,114,114,101,108,32,80,117,98,108,105,115,104,105,110,103,0,0,0,0,0,0,0,0"
            "\r\nXKLINK.EXE\r\nPKLINK.EXE\r\nS1024:2:217:-3122\r\nM2:1:117,10\r\nD235,1\r\n"
            "S2320:1:217:-2636\r\nM1:1:115\r\nD122\r\nEND\r\n");
}

TEST_F(ExampleTest, TheOneLineOfTheWindowsReadmeTriesTheExampleInAScratchFolder) {
  // The line as README.txt has it, run by the Command Prompt in the folder the zip was
  // extracted to (the program and the folder example), with %TEMP% a scratch folder of the
  // test's own.
#ifndef _WIN32
  GTEST_SKIP() << "the line is one of a Windows Command Prompt";
#else
  std::ifstream readme(std::string(MENDEX_SOURCE_DIR) + "/packaging/windows/README.txt");
  std::string line;
  while (std::getline(readme, line) && line.find("xcopy ") == std::string::npos) {
  }
  ASSERT_NE(line.find("xcopy "), std::string::npos) << "README.txt has no line to try the example";
  line.erase(0, line.find_first_not_of(' '));
  ASSERT_NE(line.find("%TEMP%\\linkfix "), std::string::npos) << line;  // where the copy goes
  testing::TempDir scratch;
  for (std::size_t at; (at = line.find("%TEMP%")) != std::string::npos;) {
    line.replace(at, 6, scratch.path());
  }
  dir_.MakeFolder("example");
  for (const char* name : {"LINKFIX.PAT", "KLINK.EXE"}) {
    dir_.Write(std::string("example/") + name, ReadExampleFile(name));
  }
  std::ifstream program(testing::HostPath(MENDEX_BINARY), std::ios::binary);
  dir_.Write("mendex.exe", std::string(std::istreambuf_iterator<char>(program),
                                       std::istreambuf_iterator<char>()));
  const char* shell = std::getenv("ComSpec");
  ASSERT_NE(shell, nullptr);
  testing::ProcessOptions typed = testing::ProcessOptions::Of(shell);
  typed.arguments_as_typed = true;
  const testing::ProcessResult tried = Run({"/c", line}, "Y\r\n", typed);
  EXPECT_EQ(tried.exit_status, 0) << tried.output << tried.errors;
  EXPECT_NE(tried.output.find("Patch sequence complete."), std::string::npos) << tried.output;
  std::string patched = ReadExampleFile("KLINK.EXE");
  patched.replace(1024, 3, "\xeb\x01\x90");
  patched[2320] = 'z';
  ASSERT_TRUE(scratch.Exists("linkfix\\KLINK.EXE"));
  EXPECT_TRUE(scratch.Read("linkfix\\KLINK.EXE") == patched);
  EXPECT_TRUE(dir_.Read("example/KLINK.EXE") == ReadExampleFile("KLINK.EXE"));  // as it came
#endif
}

TEST_F(ExampleTest, TheDemoShowsBothRunsAndTheBytesBeforeAndAfter) {
  // As the README's first command runs it, without a terminal: the answers are typed for you.
#ifdef _WIN32
  GTEST_SKIP() << "the demo is a POSIX shell script";
#endif
  // The script runs from the temporary folder, and 2>&1 puts standard error into the one pipe that
  // popen reads.
  const std::string command = "cd '" + dir_.path() + "' && '" + MENDEX_SOURCE_DIR +
                              "/example/run-example.sh' '" + MENDEX_BINARY + "' </dev/null 2>&1";
  FILE* demo = ::popen(command.c_str(), "r");
  ASSERT_NE(demo, nullptr);
  std::string output;
  char buffer[4096];
  // The pipe is read to its end before pclose waits for the script, which could otherwise block on
  // a full pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, demo)) > 0;)
    output.append(buffer, n);
  EXPECT_EQ(::pclose(demo), 0) << output;
  for (const char* shown :
       {"KLINK.EXE before the patch: at offset 1024: 117 10 144, at 2318: \"sise\"\n",
        "KLINK.EXE after the patch:  at offset 1024: 235 1 144, at 2318: \"size\"\n",
        "This patch is already present in file KLINK.EXE.\n",
        "KLINK.EXE, unchanged: at offset 1024: 235 1 144, at 2318: \"size\"\n"}) {
    // Each line is only searched for, so other text may stand around it and the order is not
    // checked.
    EXPECT_NE(output.find(shown), std::string::npos) << shown << "\nin\n" << output;
  }
  // The temporary folder was the demo's current one and began empty, so this shows that the script
  // left nothing behind in it.
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});  // the example folder is not touched
}

}  // namespace
}  // namespace mendex
