// SPDX-License-Identifier: MIT
// The prompt of the whole program on a pseudo-terminal: keys typed as a terminal encodes them edit
// the line on the screen, and a pasted line reaches the program whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::PtyTerminal;
using testing::TempDir;

const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";
// The first prompt "> " stands on this row, after the banner; the line begins in column 3.
constexpr int kPromptRow = 7;
constexpr int kLineColumn = 3;
constexpr int kUnderline = VTERM_PROP_CURSORSHAPE_UNDERLINE;
constexpr int kBlock = VTERM_PROP_CURSORSHAPE_BLOCK;

class PromptOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    term_.start(kProgram, {}, PtyTerminal::defaultEnvironment(), dir_.path().string());
    ASSERT_TRUE(term_.waitFor(
        [&] { return term_.rowText(kPromptRow) == ">" && term_.cursorColumn() == kLineColumn; }));
  }

  TempDir dir_;
  PtyTerminal term_{25, 80};
};

struct EditStep {
  const char* what;
  std::function<void(PtyTerminal&)> type;
  std::string row;  // the prompt row afterwards, blanks at its end dropped
  int position;     // the edit position afterwards: the cursor stands in column 3 + position
  int shape;
  int bells;  // bells so far
  // A step that shows nothing new cannot be waited for; the step after it shows that it did
  // nothing.
  bool shows_nothing = false;

  bool sameScreen(const EditStep& other) const {
    return row == other.row && position == other.position && shape == other.shape &&
           bells == other.bells;
  }
};

TEST_F(PromptOnATerminal, EditingKeysChangeTheLineOnTheScreen) {
  auto text = [](std::string bytes) { return [bytes](PtyTerminal& t) { t.send(bytes); }; };
  auto key = [](VTermKey k, VTermModifier mods = VTERM_MOD_NONE) {
    return [k, mods](PtyTerminal& t) { t.sendKey(k, mods); };
  };
  auto character = [](char32_t c, VTermModifier mods = VTERM_MOD_NONE) {
    return [c, mods](PtyTerminal& t) { t.sendCharacter(c, mods); };
  };
  // Each step must show its own effect before the next key goes out (waiting for a state that
  // is already there proves nothing), so a step that changes nothing visible says so and is
  // followed by one that does: the keys arrive in order.
  const std::vector<EditStep> steps = {
      {"typed text", text("hallo welt"), "> hallo welt", 10, kUnderline, 0},
      {"Left", key(VTERM_KEY_LEFT), "> hallo welt", 9, kUnderline, 0},
      {"Ctrl+Left to the word's start", key(VTERM_KEY_LEFT, VTERM_MOD_CTRL), "> hallo welt", 6,
       kUnderline, 0},
      {"Ctrl+Left over the blank", key(VTERM_KEY_LEFT, VTERM_MOD_CTRL), "> hallo welt", 0,
       kUnderline, 0},
      {"Ctrl+Right to the next word", key(VTERM_KEY_RIGHT, VTERM_MOD_CTRL), "> hallo welt", 6,
       kUnderline, 0},
      {"End", key(VTERM_KEY_END), "> hallo welt", 10, kUnderline, 0},
      {"Home", key(VTERM_KEY_HOME), "> hallo welt", 0, kUnderline, 0},
      {"Del", key(VTERM_KEY_DEL), "> allo welt", 0, kUnderline, 0},
      {"Right", key(VTERM_KEY_RIGHT), "> allo welt", 1, kUnderline, 0},
      {"Ins: block cursor", key(VTERM_KEY_INS), "> allo welt", 1, kBlock, 0},
      {"typing inserts", text("X"), "> aXllo welt", 2, kBlock, 0},
      {"Backspace keeps insert mode", key(VTERM_KEY_BACKSPACE), "> allo welt", 1, kBlock, 0},
      {"Home leaves insert mode", key(VTERM_KEY_HOME), "> allo welt", 0, kUnderline, 0},
      {"Backspace at the start deletes the first byte", key(VTERM_KEY_BACKSPACE), "> llo welt", 0,
       kUnderline, 0},
      {"Ins again", key(VTERM_KEY_INS), "> llo welt", 0, kBlock, 0},
      {"Ins back to overwrite", key(VTERM_KEY_INS), "> llo welt", 0, kUnderline, 0},
      {"typing overwrites", text("L"), "> Llo welt", 1, kUnderline, 0},
      {"End", key(VTERM_KEY_END), "> Llo welt", 8, kUnderline, 0},
      {"Tab to the next multiple of 8", key(VTERM_KEY_TAB), "> Llo welt", 16, kUnderline, 0},
      {"a-umlaut", character(U'ä'), "> Llo welt        ä", 17, kUnderline, 0},
      {"Right at the end adds a blank", key(VTERM_KEY_RIGHT), "> Llo welt        ä", 18, kUnderline,
       0},
      {"F2 before any F3 enters nothing", key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2))),
       "> Llo welt        ä", 18, kUnderline, 0, true},
      {"the blank that Right added", text("z"), "> Llo welt        ä z", 19, kUnderline, 0},
      {"Alt+letter beeps", character(U'q', VTERM_MOD_ALT), "> Llo welt        ä z", 19, kUnderline,
       1},
      {"and entered nothing", text("!"), "> Llo welt        ä z!", 20, kUnderline, 1},
      {"a lone Esc clears the line", key(VTERM_KEY_ESCAPE), ">", 0, kUnderline, 1},
      {"the line takes text again", text("neu"), "> neu", 3, kUnderline, 1},
  };
  EditStep shown_before{"the empty prompt", {}, ">", 0, kUnderline, 0};
  for (const EditStep& step : steps) {
    ASSERT_EQ(step.sameScreen(shown_before), step.shows_nothing)
        << step.what << ": a step that shows nothing new must say so";
    shown_before = step;
    step.type(term_);
    const bool shown = term_.waitFor([&] {
      return term_.rowText(kPromptRow) == step.row && term_.cursorRow() == kPromptRow &&
             term_.cursorColumn() == kLineColumn + step.position &&
             term_.cursorShape() == step.shape && term_.bells() == step.bells;
    });
    ASSERT_TRUE(shown) << step.what << ": row \"" << term_.rowText(kPromptRow) << "\", cursor "
                       << term_.cursorRow() << "," << term_.cursorColumn() << ", shape "
                       << term_.cursorShape() << ", bells " << term_.bells() << "\n"
                       << term_.screenText();
  }
  // Nothing of the editing leaked onto other rows.
  EXPECT_EQ(term_.rowText(kPromptRow + 1), "");
}

TEST_F(PromptOnATerminal, APasted255ByteLineArrivesWholeAndThe256thByteBeeps) {
  std::string line;
  for (int i = 0; i < 255; ++i) line += static_cast<char>('a' + i % 26);
  term_.send(line);  // one write, as a paste comes
  // "> " and 78 bytes on the prompt row, two full rows, and the last 17 bytes.
  const std::vector<std::string> rows = {"> " + line.substr(0, 78), line.substr(78, 80),
                                         line.substr(158, 80), line.substr(238)};
  auto shows_line = [&] {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (term_.rowText(kPromptRow + static_cast<int>(i)) != rows[i]) return false;
    }
    return term_.cursorRow() == kPromptRow + 3 && term_.cursorColumn() == 18;
  };
  ASSERT_TRUE(term_.waitFor(shows_line)) << term_.screenText();
  EXPECT_EQ(term_.bells(), 0);

  term_.send("x");
  ASSERT_TRUE(term_.waitFor([&] { return term_.bells() == 1; })) << term_.screenText();
  term_.pump();
  EXPECT_TRUE(shows_line()) << term_.screenText();
  EXPECT_EQ(term_.rowText(kPromptRow + 4), "");
}

TEST_F(PromptOnATerminal, APasted255ByteNameReachesTheProgram) {
  dir_.write("seite.htm", "<p>Hallo</p>\r\n");
  // Blanks in front of a name are dropped from the value, so the padded name opens the file.
  const std::string line = std::string(255 - 9, ' ') + "seite.htm";
  term_.send(line);
  // 2 + 246 columns before the name: it begins in column 9 of the fourth row.
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(kPromptRow + 3) == "        seite.htm"; }))
      << term_.screenText();
  term_.send("\r");
  ASSERT_TRUE(term_.waitForText("Unter welchem Namen")) << term_.screenText();
  EXPECT_EQ(term_.rowText(kPromptRow + 6), "seite.htm wird kovertiert... Bitte warten...")
      << term_.screenText();
}

}  // namespace
}  // namespace klarwort
