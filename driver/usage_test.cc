// `mendex --help` and `mendex --version` on the real binary: they print, exit 0, and touch
// nothing; any other command tail is a patch file name, as before.
#include <string>
#include <vector>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

class UsageTest : public testing::ProcessTest {};

TEST_F(UsageTest, HelpAndVersionPrintAndTouchNothing) {
  const testing::ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.output, "mendex 1.1\n");
  EXPECT_EQ(version.exit_status, 0);

  const testing::ProcessResult help = Run({"--help"});
  EXPECT_EQ(help.output.rfind("Usage: mendex [PATCHFILE]\n", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("man mendex"), std::string::npos);
  EXPECT_EQ(help.output.find('\x1b'), std::string::npos);  // no clear screen
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});
}

TEST_F(UsageTest, AnyOtherTailIsAPatchFileName) {
  dir_.Write("--help", testing::PatchText({"'a patch file named --help", "END"}));
  EXPECT_EQ(Run({"./--help"}).output, testing::Opening("./--HELP") +
                                          testing::Lines({"a patch file named --help"}) +
                                          testing::Completion());
  const std::string missing = "The patch file --HELP X does not exist in the current directory!";
  EXPECT_NE(Run({"--help", "x"}).output.find(missing), std::string::npos);
  EXPECT_NE(Run({" --version"}).output.find("The patch file --VERSION does not exist"),
            std::string::npos);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"--help"});
}

}  // namespace
}  // namespace mendex
