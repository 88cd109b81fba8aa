// The F line, seen from outside.
#include <string>

#include "testing/process_fixture.h"
#include "testing/transcript.h"

namespace mendex {
namespace {

using testing::Completion;
using testing::ErrorReport;
using testing::MissingPartReport;
using testing::Opening;

const std::string kWrongVersion = testing::MissingSignatureReport("A.EXE");

class SignatureDirectiveTest : public testing::ProcessTest {
 protected:
  // The length 9 keeps the zero byte and what follows it. The bytes 65,66,0,26,159 stand together
  // from offset 2.
  SignatureDirectiveTest() { dir_.Write("A.EXE", std::string("..AB\0\x1a\x9f..", 9)); }
};

TEST_F(SignatureDirectiveTest, SeveralLinesBuildOneSignatureThatTheXLineChecks) {
  // The second length, 5, counts both lines: 2 bytes from the first and 3 from the second.
  EXPECT_EQ(RunPatch({"F2:65,66", "f5:0,26,&H9F", "XA", "END"}).output,
            Opening("FIX.PAT") + Completion());
  // All three bytes are in the file, but 26 does not follow 66 directly, so the joined signature
  // is not found.
  EXPECT_EQ(RunPatch({"F2:65,66", "F3:26", "XA", "END"}).output,
            Opening("FIX.PAT") + kWrongVersion);
}

TEST_F(SignatureDirectiveTest, OnlyAnXLineAfterTheFLineChecksIt) {
  EXPECT_EQ(RunPatch({"XA", "F3:90,90,90", "END"}).output, Opening("FIX.PAT") + Completion());
  EXPECT_EQ(RunPatch({"F3:90,90,90", "XA", "END"}).output, Opening("FIX.PAT") + kWrongVersion);
}

TEST_F(SignatureDirectiveTest, AnEmptyListIsTheByteZero) {
  EXPECT_EQ(RunPatch({"F1:", "XA", "END"}).output, Opening("FIX.PAT") + Completion());
}

TEST_F(SignatureDirectiveTest, ALineWithoutALengthIsError2001) {
  // F3 and F have no colon. In the others the length reads as 0, 0.4 by rounding.
  for (const std::string line : {"F3", "F0:65", "F:65", "FX:65", "F0.4:65", "F"}) {
    EXPECT_EQ(RunPatch({line}).output, Opening("FIX.PAT") + MissingPartReport(line)) << line;
  }
}

TEST_F(SignatureDirectiveTest, ALengthTheSignatureDoesNotReachIsError2014) {
  for (const std::string line : {"F3:65,66", "F1:65,66", "F-1:65", "F2:65,&HFF"}) {
    const testing::ProcessResult result = RunPatch({line});
    EXPECT_EQ(result.output, Opening("FIX.PAT") + ErrorReport(2014)) << line;
    EXPECT_EQ(result.exit_status, 2);
  }
  // The second line repeats 2, but the signature then holds 4 bytes.
  EXPECT_EQ(RunPatch({"F2:65,66", "F2:67,68"}).output, Opening("FIX.PAT") + ErrorReport(2014));
}

// 256, which matches any byte in an M list, is no value for a signature. 40000 is over the 16-bit
// limit of 32767.
TEST_F(SignatureDirectiveTest, ValuesMustBeBytesAndLengthsMustFit) {
  EXPECT_EQ(RunPatch({"F1:256"}).output, Opening("FIX.PAT") + ErrorReport(5));
  EXPECT_EQ(RunPatch({"F1:-1"}).output, Opening("FIX.PAT") + ErrorReport(5));
  EXPECT_EQ(RunPatch({"F40000:1"}).output, Opening("FIX.PAT") + ErrorReport(6));
}

// Outside a block the line fails with 2010. In a block without a list it is 2011, as in the next
// test.
TEST_F(SignatureDirectiveTest, AContinuationLineAfterAnFLineHasNoBlock) {
  EXPECT_EQ(RunPatch({"F1:65", "66"}).output, Opening("FIX.PAT") + ErrorReport(2010));
}

TEST_F(SignatureDirectiveTest, AContinuationLineOfABlockIsNeverASignatureByte) {
  // The F line's list is the last one read when the block opens; the block has no M or D list.
  EXPECT_EQ(RunPatch({"F1:65", "XA", "PA", "S2:1:217:0", "66", "END"}).output,
            Opening("FIX.PAT") + ErrorReport(2011));
}

}  // namespace
}  // namespace mendex
