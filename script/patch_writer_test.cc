#include "script/patch_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/apply_block.h"
#include "script/line_dispatcher.h"
#include "testing/session_fixture.h"

namespace mendex {
namespace {

// The line dispatcher's three steps for CurrentLine, as a run takes them.
void DispatchLine(PatchSession& session, RunFiles& files) {
  const LineKind kind = LineKindOf(session.CurrentLine);
  PrepareLine(session, kind);
  SettlePendingBlock(session, files, kind);
  RunLineDirective(session, files, kind);
}

// The text must end in CR LF, as the writer's does. The last search then leaves start at the end
// of the text and no empty line is added.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(PatchWriterTest, WritesTheLinesOfTheFormatWithTheirChecksum) {
  PatchWriter writer;
  writer.Comment("Fix for the linker");
  writer.Version();
  writer.Compatibility("3.00A");
  writer.Signature("MZ\x90");
  writer.TargetList({"A.EXE", "B.EXE"});
  writer.Selection("A.EXE");
  writer.Block(4096, "\x75\x0a\x90", "\xeb\x01\x90");
  writer.End();
  // The characters of S4096:3:217:, M3:1:117,10,144 and D235,1,144 add up to 1969.
  EXPECT_EQ(writer.text(),
            "'Fix for the linker\r\nV1.1\r\nC3.00A\r\nF3:77,90,144\r\nXA.EXE,B.EXE\r\nPA.EXE\r\n"
            "S4096:3:217:-3938\r\nM3:1:117,10,144\r\nD235,1,144\r\nEND\r\n");
}

class WrittenBlockTest : public testing::SessionTest {};

TEST_F(WrittenBlockTest, ALongSignatureTakesSeveralFLinesThatReadBackAsTheWholeOfIt) {
  // 67 bytes of 255 fill a line of 255 columns with 63 of them, one of 72 with 17; 200 bytes of
  // every size need three lines of 255.
  std::string varied;
  for (int i = 0; i < 200; ++i) varied += static_cast<char>(i * 37 % 256);
  const struct {
    std::string signature;
    std::size_t width;
    std::vector<std::string> heads;  // how each F line starts
  } cases[] = {
      {std::string(67, '\xff'), 255, {"F63:", "F67:"}},
      {std::string(67, '\xff'), PatchWriter::kDefaultWidth, {"F17:", "F34:", "F51:", "F67:"}},
      {std::string(67, '\xff'),
       32,
       {"F7:", "F14:", "F21:", "F28:", "F35:", "F42:", "F49:", "F56:", "F63:", "F67:"}},
      {varied, 255, {"F71:", "F141:", "F200:"}},
  };
  for (const auto& c : cases) {
    PatchWriter writer(c.width);
    writer.Signature(c.signature);
    const std::vector<std::string> lines = LinesOf(writer.text());
    ASSERT_EQ(lines.size(), c.heads.size()) << writer.text();
    session_.SearchText.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(c.heads[i], 0), 0u) << lines[i];
      EXPECT_LE(lines[i].size(), c.width);
      session_.CurrentLine = lines[i];
      // Each line declares the length the signature has once its bytes are added.
      EXPECT_TRUE(testing::RunEndingOf([&] { DispatchLine(session_, files_); }).returned)
          << lines[i];
    }
    EXPECT_EQ(session_.SearchText, c.signature);
  }
}

TEST_F(WrittenBlockTest, ALongBlockFitsItsLinesAndReadsBackWithItsCountsAndChecksum) {
  std::string old_bytes, new_bytes;
  for (int i = 0; i < 3000; ++i) {
    old_bytes += static_cast<char>(i % 256);
    new_bytes += static_cast<char>((i * 7 + 100) % 256);
  }
  for (const std::size_t width :
       {PatchWriter::kNarrowestWidth, PatchWriter::kDefaultWidth, PatchWriter::kWidestWidth}) {
    SCOPED_TRACE(width);
    PatchWriter writer(width);
    // The longest S line of the format fits the narrowest width.
    writer.Block(2147483647 - 32767, old_bytes, new_bytes);
    session_.PendingBlock.Clear();
    session_.SelectedFileCount = 1;  // no file is present: the block is only checked
    const std::vector<std::string> lines = LinesOf(writer.text());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), width) << lines[i];
      session_.CurrentLine = lines[i];
      DispatchLine(session_, files_);
      if (i > 0 && lines[i][0] != 'M' && lines[i][0] != 'D') {
        EXPECT_TRUE(lines[i][0] >= '0' && lines[i][0] <= '9') << lines[i];
      }
    }
    const Block& block = session_.PendingBlock;
    EXPECT_EQ(block.MatchBytesParsed, 3000);
    EXPECT_EQ(block.DataBytesParsed, 3000);
    EXPECT_EQ(block.MatchBytes.At(2999), static_cast<unsigned char>(old_bytes[2998]));
    EXPECT_EQ(block.DataBytes.At(3000), static_cast<unsigned char>(new_bytes[2999]));
    EXPECT_TRUE(testing::RunEndingOf([&] { ApplyPendingBlock(session_, files_); }).returned);
  }
}

}  // namespace
}  // namespace mendex
