#include "engine/cut_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mendex {
namespace {

using Bytes = std::vector<Int16>;
constexpr Int16 kAny = 256;

bool CutShort(const Bytes& old_bytes, const Bytes& new_bytes, const std::string& held,
              Int32 offset = 0) {
  return HoldsBlockCutShort(old_bytes.data(), static_cast<int>(old_bytes.size()), new_bytes.data(),
                            static_cast<int>(new_bytes.size()), held, offset);
}

std::string Text(const Bytes& bytes) {
  std::string text;
  for (const Int16 byte : bytes) text += static_cast<char>(byte);
  return text;
}

TEST(HoldsBlockCutShortTest, RefusesWhatNoCutWriteCanLeave) {
  const struct {
    const char* what;
    Bytes old_bytes, new_bytes, held;
  } cases[] = {
      {"another build whose one differing byte happens to be new",
       {0x74, 0x05, 0xB8, 0x01, 0x00},
       {0xEB, 0x05, 0xB8, 0x00, 0x00},
       {0x74, 0x05, 0xB8, 0x00, 0x00}},
      {"old and new bytes that overlap", {1, 2, 3, 4}, {2, 3, 4, 5}, {1, 3, 3, 5}},
      {"the last byte new, the first old",
       {0x11, 0x22, 0x33},
       {0x44, 0x55, 0x66},
       {0x11, 0x22, 0x66}},
      {"a later correction over this one",
       {0x11, 0x22, 0x33},
       {0x44, 0x55, 0x66},
       {0x11, 0x55, 0x66}},
      {"the second run of a gapped block new, the first old",
       {0x11, 0x22, 0x33},
       {0x44, kAny, 0x66},
       {0x11, 0x22, 0x66}},
      {"a byte that is neither", {1, 2, 3}, {7, 8, 9}, {7, 5, 3}},
      {"a byte the block leaves changed", {1, 2, 3}, {7, kAny, 9}, {7, 5, 3}},
      {"a byte whose old and new values agree, changed", {1, 2, 3}, {7, 2, 9}, {7, 5, 3}},
      {"every byte old: the block was never begun", {1, 2, 3}, {7, 8, 9}, {1, 2, 3}},
      {"the file ends before an old byte", {1, 2, 3}, {7, 8, 9}, {7, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(CutShort(c.old_bytes, c.new_bytes, Text(c.held))) << c.what;
  }
}

// A block of old bytes 0, 1, ... and new bytes 100, 101, ... (AnyByte at `gaps`), `size` of
// them at `offset`; its writes go from the first byte up.
struct Block {
  Int32 offset;
  int size;
  std::vector<int> gaps;

  Bytes Old() const {
    Bytes bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<Int16>(i % 100));
    return bytes;
  }
  Bytes New() const {
    Bytes bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<Int16>(100 + i % 100));
    for (const int gap : gaps) bytes[static_cast<std::size_t>(gap)] = kAny;
    return bytes;
  }
  // The bytes after the first `written` of those it writes have reached the file.
  std::string AfterWrites(int written) const {
    const Bytes old_bytes = Old();
    const Bytes new_bytes = New();
    std::string held;
    int done = 0;
    for (int i = 0; i < size; ++i) {
      const bool writes = new_bytes[static_cast<std::size_t>(i)] != kAny;
      const bool reached = writes && done++ < written;
      held += static_cast<char>(reached ? new_bytes[static_cast<std::size_t>(i)]
                                        : old_bytes[static_cast<std::size_t>(i)]);
    }
    return held;
  }
};

TEST(HoldsBlockCutShortTest, FinishesEveryStateAKillOrALossOfPowerCanLeave) {
  const Block blocks[] = {
      {100, 8, {}},            // one run inside one piece of the disk
      {500, 30, {}},           // one run across two pieces
      {1000, 40, {5, 6, 30}},  // gapped runs across two pieces
  };
  for (const Block& block : blocks) {
    SCOPED_TRACE("block at " + std::to_string(block.offset));
    const int writes = block.size - static_cast<int>(block.gaps.size());
    // A kill cuts the writes after any byte of them, in order.
    for (int written = 1; written <= writes; ++written) {
      EXPECT_TRUE(CutShort(block.Old(), block.New(), block.AfterWrites(written), block.offset))
          << written << " bytes written";
    }
    // A loss of power keeps of each piece of the disk any first part of what was written to it,
    // whatever became of the other pieces: here the second piece whole and the first not begun.
    const int first_piece = 512 - block.offset % 512;
    if (first_piece >= block.size) continue;
    std::string held = block.AfterWrites(writes);
    const std::string untouched = block.AfterWrites(0);
    for (int i = 0; i < first_piece; ++i)
      held[static_cast<std::size_t>(i)] = untouched[static_cast<std::size_t>(i)];
    EXPECT_TRUE(CutShort(block.Old(), block.New(), held, block.offset));
    // But within one piece, a byte written after one that was not is no state it can leave.
    const auto second_piece = static_cast<std::size_t>(first_piece);
    held[second_piece] = untouched[second_piece];
    EXPECT_FALSE(CutShort(block.Old(), block.New(), held, block.offset));
  }
}

TEST(HoldsBlockCutShortTest, BytesWithoutAnOldValueTellNothing) {
  // Old bytes that are AnyByte, and new bytes beyond the old ones, may hold anything.
  EXPECT_TRUE(CutShort({1, kAny, 3}, {7, 8, 9}, Text({7, 42, 3})));
  EXPECT_TRUE(CutShort({1}, {7, 8, 9}, Text({7, 42, 42})));
  EXPECT_FALSE(CutShort({kAny, kAny}, {7, 8}, Text({7, 8})));  // nothing can tell
}

}  // namespace
}  // namespace mendex
