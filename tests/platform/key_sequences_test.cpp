// SPDX-License-Identifier: MIT
#include "platform/key_sequences.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace klarwort {
namespace {

// Checks the table of terminal key sequences, in which a row is found by its intro, number and
// final together and yields a key with its modifiers. The first test keeps these triples distinct,
// since emplacing into the set fails on a repeat. The second looks up sample rows and a few
// triples that must be absent. The third covers the helpers that turn a final into modifiers and a
// keypad number into a character.
TEST(KeySequences, NoSequenceNamesTwoKeys) {
  std::set<std::tuple<Intro, int, char>> seen;
  for (const SequenceRow& row : keySequences()) {
    EXPECT_TRUE(seen.emplace(row.intro, row.number, row.final).second)
        << "intro " << static_cast<int>(row.intro) << " number " << row.number << " final "
        << row.final;
  }
}

TEST(KeySequences, LookUpByIntroNumberAndFinal) {
  struct Row {
    Intro intro;
    int number;
    char final;
    Key key;
    std::uint8_t modifiers;
  };
  const Row rows[] = {
      {Intro::kCsi, 0, 'A', Key::kUp, 0},
      {Intro::kSs3, 0, 'd', Key::kLeft, modifier::kCtrl},
      {Intro::kCsi, 7, '~', Key::kHome, 0},
      {Intro::kSs3, 0, 'R', Key::kF3, 0},
      {Intro::kCsi, 13, '~', Key::kF3, 0},
      {Intro::kCsi, 25, '~', Key::kF3, modifier::kShift},
      {Intro::kLinux, 0, 'E', Key::kF5, 0},
      {Intro::kCsi, 2, 'K', Key::kDelete, modifier::kShift},
      {Intro::kCsi, 57414, 'u', Key::kEnter, 0},
      {Intro::kCsi, 57453, 'u', Key::kAlt, 0},
  };
  for (const Row& row : rows) {
    const SequenceRow* found = findSequence(row.intro, row.number, row.final);
    // A missing row ends the test here, so found is not null when its fields are read below.
    ASSERT_NE(found, nullptr) << row.number << row.final;
    EXPECT_EQ(found->key, row.key) << row.number << row.final;
    EXPECT_EQ(found->modifiers, row.modifiers) << row.number << row.final;
  }
  EXPECT_EQ(findSequence(Intro::kCsi, 16, '~'), nullptr);
  EXPECT_EQ(findSequence(Intro::kLinux, 0, 'F'), nullptr);
  EXPECT_EQ(findSequence(Intro::kSs3, 2, 'R'), nullptr);  // the modifier is no part of the row
}

TEST(KeySequences, RxvtFinalsAndKeypadCharacters) {
  EXPECT_EQ(rxvtFinalModifiers('$'), modifier::kShift);
  EXPECT_EQ(rxvtFinalModifiers('^'), modifier::kCtrl);
  EXPECT_EQ(rxvtFinalModifiers('@'), modifier::kCtrl | modifier::kShift);
  // An empty optional, not 0, tells '~' from a final that carries modifiers.
  EXPECT_EQ(rxvtFinalModifiers('~'), std::nullopt);
  // The digits run from 57399 to 57408, so 57399 + 9 gives '9'.
  EXPECT_EQ(keypadCharacter(57399), '0');
  EXPECT_EQ(keypadCharacter(57408), '9');
  EXPECT_EQ(keypadCharacter(57413), '+');
  EXPECT_EQ(keypadCharacter(57414), std::nullopt);  // keypad Enter types through the table
  EXPECT_EQ(keypadCharacter(57416), ',');
  EXPECT_EQ(keypadCharacter(57398), std::nullopt);
  EXPECT_EQ(keypadCharacter(57417), std::nullopt);
}

}  // namespace
}  // namespace klarwort
