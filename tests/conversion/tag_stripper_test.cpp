#include "conversion/tag_stripper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    state_.htmlText = TextValue();  // give the old page's room back first
    state_.htmlText = TextValue(html);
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
    EXPECT_EQ(state_.strippedText.view(), row.stripped) << row.html;
    EXPECT_EQ(state_.resultText.view(), row.result) << row.html;
  }
}

TEST_F(StripTags, ASecondConversionStartsAfresh) {
  strip("<i>ab</i>.");
  strip("<u>cd</u>.");
  EXPECT_EQ(state_.strippedText.view(), ">cd>.");
  EXPECT_EQ(state_.resultText.view(), "cd.");
}

TEST_F(StripTags, TheLastByteOfAFullLengthTextIsKeptAndAnOpenTagAtTheEndRaisesNothing) {
  // The store cannot hold three full-length texts, so the long stretch is a tag.
  strip("<" + std::string(32764, 'a') + ">!");
  EXPECT_EQ(state_.strippedText.view(), ">!");
  EXPECT_EQ(state_.resultText.view(), "!");
  strip("xy<" + std::string(32764, 'a'));
  EXPECT_EQ(state_.strippedText.view(), "xy");
  EXPECT_EQ(state_.resultText.view(), "xy");
}

TEST_F(StripTags, NoRoomRaises14AndLeavesTheTargetAsItWas) {
  // 59,770 - 25,002 (htmlText) - 4 (scanChar) leaves room for an old and a new strippedText of
  // 17,380 and 17,381 bytes only when the old one is at most 17,379 bytes.
  try {
    strip(std::string(25000, 'a'));
    FAIL() << "expected error 14";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.number(), 14);
  }
  EXPECT_EQ(state_.strippedText.size(), 17380u);
  EXPECT_EQ(state_.resultText.size(), 0u);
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
  EXPECT_EQ(state_.resultText.view(), "a");
}

}  // namespace
}  // namespace klarwort
