/*
 * Fills one session's pending block and some of its target-side fields, clears the block alone,
 * and checks that only the block went back to its start values.
 */
#include "session/patch_session.h"

#include <gtest/gtest.h>

namespace mendex {
namespace {

TEST(PatchSessionTest, ClearingTheBlockKeepsTheTargetSideAndTheRoomOfItsLists) {
  PatchSession session;
  Block& block = session.PendingBlock;
  block.Pending = true;
  block.DataKind = ListKind::kData;
  block.DataCount = 2;
  block.DataBytes.Allocate(2);
  block.MatchCount = 1;
  block.MatchBytes.Allocate(1);
  block.ChecksumSum = -100;
  // Taken before Clear, because only an unchanged address can show later that the storage was
  // kept.
  const Int16* room = block.DataBytes.begin();
  session.SearchText = "MZ";
  session.SelectedFileCount = 1;
  session.FirstTargetName = "A.EXE";
  block.Clear();
  EXPECT_FALSE(block.Pending);
  EXPECT_EQ(block.DataKind, ListKind::kNone);
  EXPECT_EQ(block.DataCount, 0);
  EXPECT_EQ(block.MatchCount, 0);
  EXPECT_EQ(block.ChecksumSum, 0);
  EXPECT_FALSE(block.DataBytes.IsAllocated());
  EXPECT_FALSE(block.MatchBytes.IsAllocated());
  // The same count as before Clear, 2, so the kept room is enough; a larger one could move the
  // list.
  block.DataBytes.Allocate(2);
  EXPECT_EQ(block.DataBytes.begin(), room);  // no new allocation for the next block's list
  EXPECT_EQ(session.SearchText, "MZ");
  EXPECT_EQ(session.SelectedFileCount, 1);
  EXPECT_EQ(session.FirstTargetName, "A.EXE");
}

}  // namespace
}  // namespace mendex
