/*
 * Exercises the bounds and redeclaration rules of the 1-based list, then checks that clearing a
 * pending block resets its fields without touching the signature or file selection.
 */
#include "driver/patch_session.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "testing/ending.h"

namespace mendex {
namespace {

using testing::EndingOf;

TEST(BoundedListTest, IsDeclaredOnceWithAtLeastOneElementAndIndexedFrom1) {
  BoundedList<Int16> list;
  EXPECT_EQ(EndingOf([&] { list.Allocate(0); }).failure, kIndexOutOfRange);
  EXPECT_EQ(EndingOf([&] { list.Allocate(-32767); }).failure, kIndexOutOfRange);
  // The lowest 16-bit value is tested before the below-1 check, so it reports running out of
  // memory where -32767 reports a bad index.
  EXPECT_EQ(EndingOf([&] { list.Allocate(-32768); }).failure, kOutOfMemory);
  EXPECT_FALSE(list.IsAllocated());

  list.Allocate(3);
  EXPECT_EQ(list.At(1), 0);
  list.At(3) = 256;
  EXPECT_EQ(list.At(3), 256);
  EXPECT_EQ(EndingOf([&] { list.At(0); }).failure, kIndexOutOfRange);
  EXPECT_EQ(EndingOf([&] { list.At(4); }).failure, kIndexOutOfRange);
  EXPECT_EQ(EndingOf([&] { list.Allocate(3); }).failure, kListDeclaredTwice);
  // The already-declared check comes first, so a bound of 0 gives kListDeclaredTwice here but
  // kIndexOutOfRange on the empty list above.
  EXPECT_EQ(EndingOf([&] { list.Allocate(0); }).failure, kListDeclaredTwice);

  list.Release();
  list.Allocate(1);
  EXPECT_EQ(list.At(1), 0);  // a new declaration starts from zero values
}

TEST(PatchSessionTest, ClearingTheBlockKeepsTheTargetSide) {
  PatchSession session;
  session.PendingCommand = "S";
  session.DataKind = "D";
  session.DataCount = 2;
  // Both lists must hold elements before the clear, or the IsAllocated checks below would pass
  // without any release.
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
