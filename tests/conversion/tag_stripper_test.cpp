// SPDX-License-Identifier: MIT
#include "conversion/tag_stripper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "steps/key_traps.h"
#include "support/raised_by.h"

namespace klarwort {
namespace {

struct Row {
  std::string html;
  std::string stripped;
  std::string result;
};

class StripTags : public ::testing::Test {
 protected:
  void strip(std::string_view html) {
    state_.html_text = TextValue();  // give the old page's room back first
    state_.html_text = TextValue(html);
    stripTags(state_, boundary_);
  }
  ProgramState state_;
  StepBoundary boundary_;
};

TEST_F(StripTags, Table) {
  const std::vector<Row> rows = {
      {"<b>Hallo</b> Welt!", ">Hallo> Welt!", "Hallo Welt!"},
      {"<p>Text</p>", ">Text>", "Text"},
      {"Text ohne Tags.", "Text ohne Tags.", "Text ohne Tags."},
      {"Hallo", "Hallo", "Hallo"},
      {"a > b", "a > b", "a  b"},
      {"1 < 2 > 0;", "1 > 0;", "1  0;"},
      {"x<!-- a > b -->y", "x> b -->y", "x b --y"},
      {"<a href='x>y'>Link</a>.", ">y'>Link>.", "y'Link."},
      {"AB<", "AB", "AB"},
      {"A<>", "A>", "A"},
      {"<br>", ">", ""},
      {">>>", ">>>", ""},
      {"x", "x", "x"},
      {"", "", ""},
      {"A<b", "A", "A"},
      {"A<b\r\nc", "A", "A"},
      {"&auml;\r\n<i>x</i>", "&auml;\r\n>x>", "&auml;\r\nx"},
  };
  for (const Row& row : rows) {
    strip(row.html);
    EXPECT_EQ(state_.stripped_text.view(), row.stripped) << row.html;
    EXPECT_EQ(state_.result_text.view(), row.result) << row.html;
  }
}

TEST_F(StripTags, ASecondConversionStartsAfresh) {
  strip("<i>ab</i>.");
  strip("<u>cd</u>.");
  EXPECT_EQ(state_.stripped_text.view(), ">cd>.");
  EXPECT_EQ(state_.result_text.view(), "cd.");
}

TEST_F(StripTags, TheLastByteOfAFullLengthTextIsKeptAndAnOpenTagAtTheEndRaisesNothing) {
  // The store cannot hold three full-length texts, so the long stretch is a tag.
  strip("<" + std::string(32764, 'a') + ">!");
  EXPECT_EQ(state_.stripped_text.view(), ">!");
  EXPECT_EQ(state_.result_text.view(), "!");
  strip("xy<" + std::string(32764, 'a'));
  EXPECT_EQ(state_.stripped_text.view(), "xy");
  EXPECT_EQ(state_.result_text.view(), "xy");
}

TEST_F(StripTags, NoRoomRaises14AndLeavesTheTargetAsItWas) {
  // 59,770 - 25,002 (html_text) - 4 (scan_char) leaves room for an old and a new stripped_text of
  // 17,380 and 17,381 bytes only when the old one is at most 17,379 bytes.
  try {
    strip(std::string(25000, 'a'));
    FAIL() << "expected error 14";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.number(), 14);
  }
  EXPECT_EQ(state_.stripped_text.size(), 17380u);
  EXPECT_EQ(state_.result_text.size(), 0u);
}

class CountingListener : public StepListener {
 public:
  void atStep(const char* step) override { steps.push_back(step); }
  std::vector<std::string> steps;
};

TEST_F(StripTags, EveryStepIsPrecededByABoundary) {
  CountingListener listener;
  boundary_.setListener(&listener);
  boundary_.setAttention(true);
  strip("a<b>");
  // One row for each byte of "a<b>" and each pass.
  // clang-format off
  const std::vector<std::string> expected = {
      "strip.clear-stripped", "strip.clear-result", "strip.pass1.start",
      "strip.pass1.test-end", "strip.pass1.read", "strip.pass1.advance", "strip.pass1.test-open",
      "strip.pass1.append",
      "strip.pass1.test-end", "strip.pass1.read", "strip.pass1.advance", "strip.pass1.test-open",
      "strip.pass1.skip-test", "strip.pass1.skip-advance", "strip.pass1.skip-test",
      "strip.pass1.test-closed",
      "strip.pass1.test-end", "strip.pass1.read", "strip.pass1.advance", "strip.pass1.test-open",
      "strip.pass1.append", "strip.pass1.test-end",
      "strip.pass2.limit", "strip.pass2.start",
      "strip.pass2.test-end", "strip.pass2.read", "strip.pass2.test-close", "strip.pass2.append",
      "strip.pass2.advance",
      "strip.pass2.test-end", "strip.pass2.read", "strip.pass2.test-close", "strip.pass2.advance",
      "strip.pass2.test-end"};
  // clang-format on
  EXPECT_EQ(listener.steps, expected);
  EXPECT_EQ(state_.result_text.view(), "a");
}

TEST(TextStoreGrowth, TheLongestSingleByteGrowthIsWhatAppendingByteByByteReaches) {
  // Against the rule itself, byte by byte on a store of its own, for every small case.
  for (std::size_t from = 0; from < 12; ++from) {
    for (std::int32_t free = 0; free < 40; ++free) {
      TextStore store;
      store.take(TextStore::kCapacity - free);
      std::size_t length = from;
      try {
        for (;;) {
          store.replace(TextStore::roomFor(length + 1), TextStore::roomFor(length));
          ++length;
        }
      } catch (const RunTimeError&) {
      }
      EXPECT_EQ(TextStore::longestGrownSingly(from, free), length)
          << "from " << from << ", free " << free;
    }
  }
}

// The rounds taken at once while nothing is pending must end exactly where the stripper going
// step by step (with an observer at every boundary) ends: the same texts, the same error at the
// same byte, the same room left.
TEST_F(StripTags, RoundsTakenAtOnceEndWhereSingleStepsEnd) {
  struct Case {
    std::string html;
    std::size_t filler;  // bytes of another value holding room in the store meanwhile
  };
  std::string markup;
  while (markup.size() < 20000) markup += "<td class=\"x\">abc</td>\r\n";
  std::string prose;
  while (prose.size() < 20000) prose += "Ein ganz gewöhnlicher Satz ohne Auszeichnung. ";
  const std::string open_at_end = std::string(prose) + "<" + std::string(300, 'x');
  std::vector<Case> cases;
  for (const std::string& page : {markup, prose, open_at_end}) {
    // From plenty of room to none left in pass 1, with odd and even fillers.
    for (std::size_t filler : {0u, 1u, 9000u, 9001u, 19000u, 19001u, 25000u, 25001u, 27000u, 27001u,
                               28000u, 30000u, 34000u, 39000u, 39001u}) {
      cases.push_back({page, filler});
    }
  }
  // Pass 2's last rounds only leave out ">": with the store full at the last byte kept (an odd
  // one, whose room is 2 bytes more than the value before it held) they end without an error.
  // Every filler from plenty of room to none, so that one of them is that one.
  const std::string tags_at_end = std::string(301, 'w') + "<br><br><br><br>";
  const auto free_room = static_cast<std::size_t>(textStore().freeRoom());
  for (std::size_t filler = free_room - 5 * tags_at_end.size();
       filler < free_room - tags_at_end.size(); ++filler) {
    cases.push_back({tags_at_end, filler});
  }
  struct Outcome {
    int error;
    std::size_t stripped;
    std::size_t result;
    std::int32_t free;
    bool operator==(const Outcome&) const = default;
  };
  bool full_in_pass1 = false;
  bool full_in_pass2 = false;
  bool tags_at_end_fit = false;
  for (const Case& c : cases) {
    Outcome outcomes[2];
    for (const bool single_steps : {false, true}) {
      boundary_.setAttention(single_steps);
      state_.html_text = TextValue();
      state_.stripped_text = TextValue();
      state_.result_text = TextValue();
      const TextValue filler_1(std::string(c.filler / 2, 'f'));
      const TextValue filler_2(std::string(c.filler - c.filler / 2, 'f'));
      const int error = testing::raisedBy([&] { strip(c.html); });
      outcomes[single_steps] = {error, state_.stripped_text.size(), state_.result_text.size(),
                                textStore().freeRoom()};
    }
    boundary_.setAttention(false);
    full_in_pass1 |= outcomes[0].error == 14 && outcomes[0].stripped > 0 && outcomes[0].result == 0;
    full_in_pass2 |= outcomes[0].error == 14 && outcomes[0].result > 0;
    tags_at_end_fit |= c.html == tags_at_end && outcomes[1].error == 0;
    EXPECT_EQ(outcomes[0], outcomes[1])
        << c.html.substr(0, 20) << "... with " << c.filler << " bytes held: error "
        << outcomes[0].error << " / " << outcomes[1].error << ", stripped " << outcomes[0].stripped
        << " / " << outcomes[1].stripped << ", result " << outcomes[0].result << " / "
        << outcomes[1].result;
  }
  // The table reaches the room rule in the middle of both passes, and the page with tags at its
  // end fits with the least room.
  EXPECT_TRUE(full_in_pass1);
  EXPECT_TRUE(full_in_pass2);
  EXPECT_TRUE(tags_at_end_fit);
}

TEST_F(StripTags, F3PressedDuringALongStripRestartsInTheMiddleOfEachPass) {
  struct Restarted {};
  KeyTraps traps(boundary_);
  traps.armKeyTrap(Key::kF3, [] { throw Restarted{}; });
  // Many tags, so that the strip lasts long enough for a press from another thread to land in it.
  std::string page;
  while (page.size() < 14000) page += "<b>Wort ";
  strip(page);
  const std::size_t whole_stripped = state_.stripped_text.size();
  const std::size_t whole_result = state_.result_text.size();
  // The press comes a little later from one attempt to the next, so that some land in each pass
  // however fast the machine is; a pass that did not look for it never restarts in its middle.
  bool restarted_in_pass1 = false;
  bool restarted_in_pass2 = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int attempt = 0;
       !(restarted_in_pass1 && restarted_in_pass2) && std::chrono::steady_clock::now() < give_up;
       ++attempt) {
    traps.enableKeyTrap(Key::kF3);
    std::atomic<bool> ready{false};
    std::atomic<bool> go{false};
    std::thread keyboard([&] {
      ready.store(true);
      while (!go.load()) {
      }
      std::atomic<int> spins{0};
      while (spins.fetch_add(1, std::memory_order_relaxed) < attempt % 200 * 20) {
      }
      traps.notePress(Key::kF3);
    });
    while (!ready.load()) {
    }
    go.store(true);
    bool restarted = false;
    try {
      stripTags(state_, boundary_);
    } catch (const Restarted&) {
      restarted = true;
    }
    keyboard.join();
    if (restarted) {
      const std::size_t stripped = state_.stripped_text.size();
      const std::size_t result = state_.result_text.size();
      restarted_in_pass1 |= stripped > 0 && stripped < whole_stripped;
      restarted_in_pass2 |= stripped == whole_stripped && result > 0 && result < whole_result;
    } else {
      // The press came after the strip: the next boundary takes it.
      EXPECT_THROW(boundary_("after"), Restarted);
    }
  }
  EXPECT_TRUE(restarted_in_pass1);
  EXPECT_TRUE(restarted_in_pass2);
}

}  // namespace
}  // namespace klarwort
