// The manual page explains every number the program can report: each one of the code's own
// tables (the platform's failure numbers and the patch data errors) has its entry under
// DIAGNOSTICS.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "driver/end_words.h"

namespace mendex {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(MENDEX_SOURCE_DIR) + "/" + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The values of the enum `name` in the header `path`, as its own text gives them.
std::vector<std::string> EnumValues(const std::string& path, const std::string& name) {
  const std::string source = ReadSource(path);
  const std::size_t start = source.find("enum " + name);
  const std::size_t end = source.find("};", start);
  EXPECT_NE(start, std::string::npos) << name << " in " << path;
  const std::string body = source.substr(start, end - start);
  std::vector<std::string> values;
  const std::regex value(R"(=\s*(\d+),)");
  for (auto match = std::sregex_iterator(body.begin(), body.end(), value);
       match != std::sregex_iterator(); ++match) {
    values.push_back((*match)[1]);
  }
  return values;
}

TEST(ManualTest, DiagnosticsExplainEveryNumberTheProgramCanReport) {
  const std::string page = ReadSource("doc/mendex.1");
  const std::size_t start = page.find("\n.SH DIAGNOSTICS\n");
  ASSERT_NE(start, std::string::npos);
  const std::string diagnostics = page.substr(start, page.find("\n.SH ", start + 1) - start);

  std::vector<std::string> numbers = EnumValues("platform/failure.h", "FailureNumber");
  const std::vector<std::string> codes = EnumValues("diagnostics/outcome.h", "PatchDataErrorCode");
  EXPECT_EQ(numbers.size(), 18u);
  EXPECT_EQ(codes.size(), 14u);
  numbers.insert(numbers.end(), codes.begin(), codes.end());
  for (const std::string& number : numbers) {
    EXPECT_NE(diagnostics.find("\n.TP\n.B " + number + "\n"), std::string::npos)
        << number << " has no entry under DIAGNOSTICS";
    // Standard error and mendex-make's reports say what it means, in words of their own.
    EXPECT_EQ(MeaningOf(std::stoi(number)).find(" of the system"), std::string::npos) << number;
  }
}

}  // namespace
}  // namespace mendex
