// SPDX-License-Identifier: MIT
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include "runtime/cp437_literal.h"

namespace klarwort {
namespace {

// Pins the conversions between UTF-8 and code page 437, at compile time through cp437 literals and
// at run time in both directions.
TEST(Cp437, CompileTimeLiteralsHoldCodePageBytes) {
  constexpr auto kUmlauts = cp437("äöüß Ä drücken");
  // The expected string is split because a hex escape takes in each hex digit that follows, and
  // the c of "cken" is one.
  EXPECT_EQ(kUmlauts.view(),
            "\x84\x94\x81\xE1 \x8E dr\x81"
            "cken");
}

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::string utf8 = cp437ToUtf8(one);
    EXPECT_EQ(utf8ToCp437(utf8, '?'),
              byte < 0x20 || byte == 0x7F ? std::string(1, static_cast<char>(byte)) : one)
        << byte;
  }
  EXPECT_EQ(cp437ToUtf8(std::string("\x1B\x01", 2)), "\u2190\u263A");
}

TEST(Cp437, MissingCharactersAndBrokenSequencesAreReplacedOrDropped) {
  EXPECT_EQ(utf8ToCp437("a\u20ACb", '?'), "a?b");
  EXPECT_EQ(utf8ToCp437("a\u20ACb", std::nullopt), "ab");
  // A lead byte without its continuation counts as one character to replace.
  EXPECT_EQ(utf8ToCp437("a\xC3", '?'), "a?");
  EXPECT_EQ(utf8ToCp437("\xE2\x95\x94", '?'), "\xC9");  // box drawing corner
}

}  // namespace
}  // namespace klarwort
