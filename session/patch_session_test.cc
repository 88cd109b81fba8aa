#include "session/patch_session.h"

#include <gtest/gtest.h>

namespace mendex {
namespace {

TEST(PatchSessionTest, ClearingTheBlockKeepsTheTargetSide) {
  PatchSession session;
  session.PendingCommand = "S";
  session.DataKind = "D";
  session.DataCount = 2;
  session.DataBytes.Allocate(2);
  session.MatchCount = 1;
  session.MatchBytes.Allocate(1);
  session.ChecksumSum = -100;
  session.SearchText = "MZ";
  session.SelectedFileCount = 1;
  session.FirstTargetName = "A.EXE";
  ClearPendingBlock(session);
  EXPECT_EQ(session.PendingCommand, "");
  EXPECT_EQ(session.DataKind, "");
  EXPECT_EQ(session.DataCount, 0);
  EXPECT_EQ(session.MatchCount, 0);
  EXPECT_EQ(session.ChecksumSum, 0);
  EXPECT_FALSE(session.DataBytes.IsAllocated());
  EXPECT_FALSE(session.MatchBytes.IsAllocated());
  EXPECT_EQ(session.SearchText, "MZ");
  EXPECT_EQ(session.SelectedFileCount, 1);
  EXPECT_EQ(session.FirstTargetName, "A.EXE");
}

}  // namespace
}  // namespace mendex
