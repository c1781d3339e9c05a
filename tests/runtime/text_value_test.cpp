// SPDX-License-Identifier: MIT
#include "runtime/text_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/text_operations.h"
#include "support/raised_by.h"

namespace klarwort {
namespace {

using testing::raisedBy;

TEST(TextStore, RoomIsLengthRoundedUpToEvenPlusTwoAndEmptyTakesNothing) {
  EXPECT_EQ(TextStore::roomFor(0), 0);
  EXPECT_EQ(TextStore::roomFor(1), 4);
  EXPECT_EQ(TextStore::roomFor(2), 4);
  EXPECT_EQ(TextStore::roomFor(3), 6);
  EXPECT_EQ(TextStore::roomFor(32767), 32770);
}

TEST(TextStore, ValuesHoldTheirRoomUntilReplacedOrGone) {
  const auto before = textStore().freeRoom();
  {
    TextValue a("abc");
    EXPECT_EQ(textStore().freeRoom(), before - 6);
    TextValue b = a;
    EXPECT_EQ(textStore().freeRoom(), before - 12);
    a = TextValue("x");
    EXPECT_EQ(textStore().freeRoom(), before - 10);
    b = std::move(a);
    EXPECT_EQ(textStore().freeRoom(), before - 4);
  }
  EXPECT_EQ(textStore().freeRoom(), before);
}

TEST(TextStore, FullStoreRaises14AndAFailedAppendLeavesTheValue) {
  // Two values of 29,883 bytes fill the store exactly (2 x 29,886 = 59,772 > 59,770 would not).
  std::vector<TextValue> held;
  held.emplace_back(std::string(29882, 'a'));  // 29,884
  held.emplace_back(std::string(29882, 'b'));  // 29,884: 2 bytes stay free
  EXPECT_EQ(textStore().freeRoom(), 2);
  EXPECT_EQ(raisedBy([] { TextValue one("x"); }), 14);
  TextValue& last = held.back();
  // The longer value needs 29,886 while 29,884 are still held.
  EXPECT_EQ(raisedBy([&] { last.append("c"); }), 14);
  EXPECT_EQ(last.size(), 29882u);
  held.pop_back();
  // 29,886 free: a value of 14,000 bytes (14,002) can grow, since 14,004 more still fit.
  TextValue grows(std::string(14000, 'c'));
  grows.append("d");
  EXPECT_EQ(grows.size(), 14001u);
}

TEST(TextValue, MoreThan32767BytesRaises5) {
  EXPECT_EQ(raisedBy([] { TextValue(std::string(32768, 'a')); }), 5);
  TextValue full(std::string(32767, 'a'));
  EXPECT_EQ(raisedBy([&] { full.append("b"); }), 5);
  EXPECT_EQ(full.size(), 32767u);
}

}  // namespace
}  // namespace klarwort
