/*
 * Takes one BoundedList through refused declarations, a valid one, indexing, release and a new
 * declaration; each step relies on the state the earlier ones left.
 */
#include "session/bounded_list.h"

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
  // This bound is tested before the check for bounds below 1, so it gets a failure of its own.
  EXPECT_EQ(EndingOf([&] { list.Allocate(-32768); }).failure, kOutOfMemory);
  EXPECT_FALSE(list.IsAllocated());

  list.Allocate(3);
  EXPECT_EQ(list.At(1), 0);
  list.At(3) = 256;
  EXPECT_EQ(list.At(3), 256);
  EXPECT_EQ(EndingOf([&] { list.At(0); }).failure, kIndexOutOfRange);
  EXPECT_EQ(EndingOf([&] { list.At(4); }).failure, kIndexOutOfRange);
  EXPECT_EQ(EndingOf([&] { list.Allocate(3); }).failure, kListDeclaredTwice);
  // An existing declaration is noticed before the bound is looked at.
  EXPECT_EQ(EndingOf([&] { list.Allocate(0); }).failure, kListDeclaredTwice);

  list.Release();
  list.Allocate(1);
  EXPECT_EQ(list.At(1), 0);  // a new declaration starts from zero values
}

}  // namespace
}  // namespace mendex
