#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace mendex {
namespace {

TEST(UpperCasedTest, ChangesSmallLettersAndTheSevenAccentedOnesOnly) {
  EXPECT_EQ(UpperCased("abc.pat xyz 09-_'~"), "ABC.PAT XYZ 09-_'~");
  EXPECT_EQ(UpperCased("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  // Every other byte, the already capital ones and the other accented ones included, stays.
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    if ((code >= 'a' && code <= 'z') ||
        std::string("\x84\x94\x81\x82\xA4\x86\x87").find(c) != std::string::npos) {
      continue;
    }
    EXPECT_EQ(UpperCasedChar(c), c) << "code " << code;
  }
  EXPECT_EQ(UpperCased(std::string("a\0b", 3)), std::string("A\0B", 3));
}

}  // namespace
}  // namespace mendex
