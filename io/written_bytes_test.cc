#include "io/written_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace mendex {
namespace {

// The bytes of a file of `size` as WrittenBytes shows them over a file of dots.
std::string Shown(const WrittenBytes& written, std::size_t size, std::int64_t from = 0) {
  std::string shown(size, '.');
  written.CopyOver(from, shown.data(), size);
  return shown;
}

TEST(WrittenBytesTest, RunsMergeWhereTheyOverlapOrMeetAndStayApartOtherwise) {
  WrittenBytes written;
  std::string expected(200, '.');
  const struct {
    std::int64_t offset;
    std::string bytes;
    std::size_t runs;
  } writes[] = {
      {10, "aaaa", 1},
      {30, "bb", 2},
      {14, "cc", 2},  // meets the first at its end
      {28, "dd", 2},  // meets the second at its start
      {11, "e", 2},   // inside one
      {50, "ffff", 3},
      {40, "g", 4},
      {5, std::string(40, 'h'), 2},   // over several
      {0, std::string(200, 'i'), 1},  // over all
  };
  for (const auto& w : writes) {
    written.Write(w.offset, w.bytes);
    expected.replace(static_cast<std::size_t>(w.offset), w.bytes.size(), w.bytes);
    EXPECT_EQ(Shown(written, 200), expected) << "after the write at " << w.offset;
    EXPECT_EQ(written.RunCount(), w.runs) << "after the write at " << w.offset;
  }
}

TEST(WrittenBytesTest, AWriteAcrossTheEdgeOfAPieceGoesOnInTheNext) {
  WrittenBytes written;
  written.Write(64 * 1024 - 1, "xy");
  EXPECT_EQ(Shown(written, 1, 64 * 1024), "y");
  EXPECT_EQ(Shown(written, 4, 64 * 1024 - 2), ".xy.");
  EXPECT_EQ(written.RunCount(), 1u);
}

TEST(WrittenBytesTest, AgreesWithAWholeCopyOverRandomWritesAcrossPieces) {
  // Writes of 1 byte to 100 KiB at random offsets over 300 KiB: within pieces, across their
  // edges, over and beside each other; reads of random windows, one of them past the end.
  constexpr std::size_t kSize = 300 * 1024;
  std::mt19937 random(7);
  WrittenBytes written;
  std::string expected(kSize, '.');
  for (int i = 0; i < 3000; ++i) {
    const std::size_t length =
        i % 100 == 0 ? random() % (100 * 1024) + 1 : random() % (i % 3 == 0 ? 3000 : 9) + 1;
    const std::size_t offset = random() % (kSize - length);
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
    written.Write(static_cast<std::int64_t>(offset), bytes);
    expected.replace(offset, length, bytes);
    const std::size_t from = random() % kSize;
    const std::size_t count = std::min<std::size_t>(random() % 200000, kSize - from);
    ASSERT_EQ(Shown(written, count, static_cast<std::int64_t>(from)), expected.substr(from, count))
        << "write " << i << ": " << length << " bytes at " << offset;
  }
  EXPECT_EQ(Shown(written, kSize), expected);
}

TEST(WrittenBytesTest, HoldsLittleMoreThanTheBytesWritten) {
  // 200,000 blocks of 8 bytes at random offsets in 64 MiB, as a dense patch writes them; then
  // one region of 1 MiB written in pieces of 32 KiB, in order.
  std::mt19937 random(3);
  WrittenBytes scattered;
  for (int i = 0; i < 200000; ++i) {
    scattered.Write(static_cast<std::int64_t>(random() % (64u << 20)), "01234567");
  }
  EXPECT_LE(scattered.HeldBytes(), 200000u * 8 * 145 / 100);  // 8 bytes, 3 for the run, room
  // The pieces of a region hold its bytes exactly, and 3 bytes for each 256 of them; so they
  // do when the region is written from its end backwards, in blocks of 8 bytes, each of which
  // starts the stretch again, and from its start on in such blocks, each of which ends it.
  const std::size_t most = (1u << 20) + (1u << 20) / 256 * 3 * 33 / 32;
  WrittenBytes region;
  for (int i = 0; i < 32; ++i) region.Write(8 * 1024 * 1024 + i * 32768, std::string(32768, 'r'));
  EXPECT_EQ(region.RunCount(), 1u);
  EXPECT_LE(region.HeldBytes(), most);
  WrittenBytes backwards;
  for (int i = (1 << 20) / 8 - 1; i >= 0; --i) backwards.Write(8 * 1024 * 1024 + i * 8, "backward");
  EXPECT_EQ(backwards.RunCount(), 1u);
  EXPECT_LE(backwards.HeldBytes(), most);
  EXPECT_EQ(Shown(backwards, 16, 8 * 1024 * 1024 - 4), "....backwardback");
  WrittenBytes forwards;
  for (int i = 0; i < (1 << 20) / 8; ++i) forwards.Write(8 * 1024 * 1024 + i * 8, "forwards");
  EXPECT_EQ(forwards.RunCount(), 1u);
  EXPECT_LE(forwards.HeldBytes(), most);
}

}  // namespace
}  // namespace mendex
