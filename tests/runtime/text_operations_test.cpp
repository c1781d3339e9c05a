// SPDX-License-Identifier: MIT
#include "runtime/text_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/raised_by.h"

namespace klarwort {
namespace {

using testing::raisedBy;

// Checks the text functions on byte strings and the rounding that turns a float into a position.
// Results are read back through view(), and failures through raisedBy, which gives the number of
// the error a call raises. The cases sit on the edges: one past the end, zero, negative, one byte
// over the limit, exact halves. The last test sweeps the rounding helper against the standard
// library.
TextValue t(std::string_view bytes) { return TextValue(bytes); }

TEST(TextOperations, CharAtLeftRightAndTheirLimits) {
  EXPECT_EQ(charAt(t("abc"), 1).view(), "a");
  EXPECT_EQ(charAt(t("abc"), 3).view(), "c");
  EXPECT_EQ(charAt(t("abc"), 4).view(), "");
  EXPECT_EQ(raisedBy([] { charAt(t("abc"), 0); }), 5);
  EXPECT_EQ(leftPart(t("abcdef"), 3).view(), "abc");
  EXPECT_EQ(leftPart(t("abc"), 9).view(), "abc");
  EXPECT_EQ(leftPart(t("abc"), 0).view(), "");
  EXPECT_EQ(rightPart(t("abcdef"), 3).view(), "def");
  EXPECT_EQ(rightPart(t("ab"), 3).view(), "ab");
  EXPECT_EQ(rightPart(t("abc"), 0).view(), "");
  EXPECT_EQ(raisedBy([] { leftPart(t("abc"), -1); }), 5);
  EXPECT_EQ(raisedBy([] { rightPart(t("abc"), -1); }), 5);
}

// Lengths must match too, as nothing is padded: "ab" differs from "ab ". In the folding sample @
// and [ are the neighbours of A and Z, so a range one too wide at either end would change them.
TEST(TextOperations, EqualityIsByteExactAndLowerCaseFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(textEquals(t("htm"), t("htm")));
  EXPECT_FALSE(textEquals(t("HTM"), t("htm")));
  EXPECT_FALSE(textEquals(t("ab"), t("ab ")));
  // 0x8E (A-umlaut) stays; A to Z become a to z.
  EXPECT_EQ(lowerCase(t("DIR \x8E Zz@[")).view(), "dir \x8E zz@[");
}

TEST(TextOperations, ConcatRaises5AboveTheLimit) {
  EXPECT_EQ(concatText(t("ab"), t("cd")).view(), "abcd");
  TextValue big(std::string(20000, 'a'));
  // 20000 + 12768 = 32768, one byte above the longest value of 32767. Each part alone is within
  // the limit, so the error comes from joining them.
  EXPECT_EQ(raisedBy([&] { concatText(big, TextValue(std::string(12768, 'b'))); }), 5);
}

TEST(TextOperations, ToPositionRoundsHalfToEvenAndRaises6Outside) {
  struct Row {
    float value;
    int expected;
  };
  for (const Row row : {Row{1.0f, 1}, Row{2.5f, 2}, Row{3.5f, 4}, Row{-2.5f, -2}, Row{0.4f, 0},
                        Row{32767.0f, 32767}, Row{-32768.0f, -32768}, Row{32767.4f, 32767}}) {
    EXPECT_EQ(toPosition(row.value), row.expected) << row.value;
  }
  // The rounded value decides: 32767.4 becomes 32767 and passes, while 32767.5 is a tie, goes to
  // the even 32768 and raises 6.
  for (const float outside : {32768.0f, 32767.5f, -32769.0f, 1e9f}) {
    EXPECT_EQ(raisedBy([=] { toPosition(outside); }), 6) << outside;
  }
}

TEST(TextOperations, NearestWholeTiesToEvenIsNearbyintInTheDefaultRoundingMode) {
  // Every eighth between -40000 and 40000 (each half among them) with both of its neighbours,
  // the edges of the range without a fraction, and the values that are not numbers.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               8388607.5f,
                               -8388607.5f,
                               8388608.0f,
                               16777215.0f,
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  for (int eighths = -320000; eighths <= 320000; ++eighths) {
    const float value = static_cast<float>(eighths) / 8.0f;
    values.push_back(value);
    // The second argument only gives the direction. Neighbours of a half catch rounding by adding
    // 0.5: the float just below 0.5 would reach 1 that way instead of 0.
    values.push_back(std::nextafter(value, 1e9f));
    values.push_back(std::nextafter(value, -1e9f));
  }
  for (const float value : values) {
    ASSERT_EQ(nearestWholeTiesToEven(value), std::nearbyint(value)) << value;
  }
  // NaN equals nothing, itself included, so it can't go through the comparison in the loop.
  EXPECT_TRUE(std::isnan(nearestWholeTiesToEven(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace klarwort
