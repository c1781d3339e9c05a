// SPDX-License-Identifier: MIT
#include "runtime/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_script.h"

namespace klarwort {
namespace {

using testing::altLetter;
using testing::byteKey;
using testing::ctrl;
using testing::namedKey;
using testing::script;
using testing::typed;

constexpr std::uint8_t kShift = modifier::kShift;
constexpr std::uint8_t kCtrl = modifier::kCtrl;
constexpr std::uint8_t kAlt = modifier::kAlt;

const KeyEvent kHome = namedKey(Key::kHome);
const KeyEvent kEnd = namedKey(Key::kEnd);
const KeyEvent kLeft = namedKey(Key::kLeft);
const KeyEvent kRight = namedKey(Key::kRight);
const KeyEvent kIns = namedKey(Key::kInsert);
const KeyEvent kDel = namedKey(Key::kDelete);
const KeyEvent kBackspace = byteKey(0x08);
const KeyEvent kTab = byteKey(0x09);
const KeyEvent kEsc = byteKey(0x1B);

// What is left after a row of keys. The beeps are summed over all keys, while last_action holds
// the outcome of the last key alone and replaces any earlier one.
struct Edited {
  std::string line;
  std::size_t position;
  EditMode mode;
  int beeps;
  EditAction last_action;
};

// Feeds the keys to a new editor, so no state passes from one case to the next. With no keys the
// result is an empty line at position 0, no beeps and the action kNone.
Edited run(const std::vector<KeyEvent>& keys) {
  LineEditor editor;
  Edited result{{}, 0, EditMode::kOverwrite, 0, EditAction::kNone};
  for (const KeyEvent& key : keys) {
    const KeyOutcome outcome = editor.press(key);
    result.beeps += outcome.beeps;
    result.last_action = outcome.action;
  }
  result.line = std::string(editor.line());
  result.position = editor.position();
  result.mode = editor.mode();
  return result;
}

struct EditCase {
  const char* name;
  std::vector<KeyEvent> keys;
  std::string line;
  std::size_t position;
};

TEST(LineEditor, EditingKeysChangeLineAndPositionAsTheTableSays) {
  // Worked example for the word moves: in "foo, bar.baz" the words start at 0, 5 and 9 and the end
  // is 12. Ctrl+Left goes 12, 9, 5; Ctrl+Right from 0 skips "foo" and then ", " to reach 5, and
  // next 9. With no further word it stops at the line's end, as in "ab -", where it goes from 0 to
  // 4.
  const std::vector<EditCase> cases = {
      {"typing appends", typed("abc"), "abc", 3},
      {"overwrite replaces", script({typed("abc"), {kHome}, typed("X")}), "Xbc", 1},
      {"insert inserts", script({typed("abc"), {kHome, kIns}, typed("XY")}), "XYabc", 2},
      {"Ctrl+R is Ins", script({typed("abc"), {kHome, ctrl('R')}, typed("X")}), "Xabc", 1},
      {"Backspace deletes before", script({typed("abc"), {kBackspace}}), "ab", 2},
      {"Backspace mid-line", script({typed("abc"), {kLeft, kBackspace}}), "ac", 1},
      {"Backspace at the start deletes the first byte", script({typed("abc"), {kHome, kBackspace}}),
       "bc", 0},
      {"Backspace on an empty line", {kBackspace}, "", 0},
      {"Ctrl+H is Backspace", script({typed("abc"), {ctrl('H')}}), "ab", 2},
      {"Del deletes at the position", script({typed("abc"), {kHome, kDel}}), "bc", 0},
      {"Del at the end does nothing", script({typed("abc"), {kDel}}), "abc", 3},
      {"Left", script({typed("abc"), {kLeft, kLeft}, typed("X")}), "aXc", 2},
      {"Left stops at the start", script({typed("ab"), {kLeft, kLeft, kLeft}}), "ab", 0},
      {"Ctrl+] is Left", script({typed("abc"), {byteKey(0x1D)}}), "abc", 2},
      {"Right", script({typed("abc"), {kHome, kRight}, typed("X")}), "aXc", 2},
      {"Right at the end enters a blank", script({typed("ab"), {kRight}}), "ab ", 3},
      {"Ctrl+\\ is Right", script({typed("ab"), {byteKey(0x1C)}}), "ab ", 3},
      {"Home and End", script({typed("abc"), {kHome, kEnd}, typed("X")}), "abcX", 4},
      {"Ctrl+K and Ctrl+N", script({typed("abc"), {ctrl('K')}, typed("X"), {ctrl('N')}}), "Xbc", 3},
      {"Ctrl+Left to the word's start",
       script({typed("foo, bar.baz"), {namedKey(Key::kLeft, kCtrl)}}), "foo, bar.baz", 9},
      {"Ctrl+Left over non-word bytes", script({typed("foo, bar.baz"), {ctrl('B'), ctrl('B')}}),
       "foo, bar.baz", 5},
      {"Ctrl+Left to the start", script({typed("  foo"), {ctrl('B'), ctrl('B')}}), "  foo", 0},
      {"Ctrl+Right to the next word",
       script({typed("foo, bar.baz"), {kHome, namedKey(Key::kRight, kCtrl)}}), "foo, bar.baz", 5},
      {"Ctrl+F twice", script({typed("foo, bar.baz"), {kHome, ctrl('F'), ctrl('F')}}),
       "foo, bar.baz", 9},
      {"Ctrl+F to the end", script({typed("ab -"), {kHome, ctrl('F')}}), "ab -", 4},
      {"words are ASCII letters and digits only", script({typed("x\x84y"), {ctrl('B')}}), "x\x84y",
       2},
      {"Ctrl+End deletes to the end",
       script({typed("abcdef"), {kHome, kRight, kRight, namedKey(Key::kEnd, kCtrl)}}), "ab", 2},
      {"Ctrl+E is Ctrl+End", script({typed("abc"), {kLeft, ctrl('E')}}), "ab", 2},
      {"Esc deletes the line", script({typed("abc"), {kLeft, kEsc}}), "", 0},
      {"Ctrl+U is Esc", script({typed("abc"), {ctrl('U')}}), "", 0},
      {"Tab to the next multiple of 8", script({typed("abc"), {kTab}}), "abc     ", 8},
      {"Tab from a multiple of 8", script({typed("abcdefgh"), {ctrl('I')}}), "abcdefgh        ",
       16},
      {"Tab overwrites", script({typed("abcdefghij"), {kHome, kTab}}), "        ij", 8},
      {"Tab inserts in insert mode", script({typed("ab"), {kHome, kIns, kTab}}), "        ab", 8},
      {"Ctrl bytes that are entered",
       {ctrl('A'), ctrl('D'), ctrl('O'), ctrl('P'), ctrl('Q'), ctrl('S'), ctrl('V'), ctrl('W'),
        ctrl('X'), ctrl('Y'), ctrl('Z')},
       "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A",
       11},
      {"high bytes are entered", typed("\x84\xE1\xFF\x7F"), "\x84\xE1\xFF\x7F", 4},
      {"0xFD, 0xE0 and 0xF0 are not entered", typed("a\xFD\xE0\xF0"), "a", 1},
      {"Ctrl+J, F-keys and other keys do nothing",
       script({typed("ab"),
               {ctrl('J'), namedKey(Key::kF1), namedKey(Key::kF2), namedKey(Key::kF12),
                namedKey(Key::kOther), namedKey(Key::kShift), namedKey(Key::kUp, kCtrl),
                namedKey(Key::kLeft, kAlt), namedKey(Key::kInsert, kCtrl),
                namedKey(Key::kTab, kCtrl), altLetter('!')}}),
       "ab", 2},
      {"releases do nothing",
       [] {
         // A release needs its flag set after the key is made, so the lambda builds it in place
         // and the table can stay one initializer.
         KeyEvent up = byteKey('x');
         up.release = true;
         return std::vector<KeyEvent>{up};
       }(),
       "", 0},
  };
  for (const EditCase& c : cases) {
    const Edited result = run(c.keys);
    EXPECT_EQ(result.line, c.line) << c.name;
    EXPECT_EQ(result.position, c.position) << c.name;
    // Keys that find nothing to do, such as Left at the start or Del at the end, must also stay
    // silent. Keys that beep have their own test below.
    EXPECT_EQ(result.beeps, 0) << c.name;
  }
}

TEST(LineEditor, BeepKeysBeepAndChangeNothing) {
  // Modifiers matter here: Shift+F1 and Alt+F12 beep, while plain F1 and F12 are silent in the
  // table above. Likewise Alt with a letter or digit beeps, but Alt with '!' does not.
  const std::vector<KeyEvent> beep_keys = {namedKey(Key::kUp),
                                           namedKey(Key::kDown),
                                           namedKey(Key::kPageUp),
                                           namedKey(Key::kPageDown),
                                           namedKey(Key::kHome, kCtrl),
                                           namedKey(Key::kPageUp, kCtrl),
                                           namedKey(Key::kPageDown, kCtrl),
                                           namedKey(Key::kTab, kShift),
                                           namedKey(Key::kF1, kShift),
                                           namedKey(Key::kF10, kCtrl),
                                           namedKey(Key::kF3, kAlt),
                                           namedKey(Key::kF11, kShift),
                                           namedKey(Key::kF12, kAlt),
                                           altLetter('x'),
                                           altLetter('7'),
                                           ctrl('G'),
                                           ctrl('L'),
                                           byteKey(0x1E),
                                           byteKey(0x1F),
                                           byteKey(0x00)};
  for (std::size_t i = 0; i < beep_keys.size(); ++i) {
    // The setup ends mid-line at position 2 with insert on, so an edit, a move or a mode switch
    // made by the key would each show. Left comes before Ins because Left would switch insert off
    // again.
    const Edited result = run(script({typed("abc"), {kLeft, kIns, beep_keys[i]}}));
    // The sum covers the setup keys too, so exactly 1 also shows that typing, Left and Ins were
    // silent.
    EXPECT_EQ(result.beeps, 1) << "key " << i;
    EXPECT_EQ(result.line, "abc") << "key " << i;
    EXPECT_EQ(result.position, 2u) << "key " << i;
    EXPECT_EQ(result.mode, EditMode::kInsert) << "key " << i;
  }
}

TEST(LineEditor, SomeKeysSwitchInsertModeOffBeforeTheyAct) {
  // A key and the mode that must hold after it when insert was on before.
  struct ModeCase {
    KeyEvent key;
    EditMode after;
  };
  // Keys that move, delete to an end of the line or finish it switch to overwrite; typing,
  // Backspace, Del, Tab and the beep keys leave insert on. Ctrl+J is the odd one: it changes
  // neither line nor position, yet it switches insert off.
  const std::vector<ModeCase> cases = {
      {byteKey(0x0D), EditMode::kOverwrite},
      {kEsc, EditMode::kOverwrite},
      {ctrl('U'), EditMode::kOverwrite},
      {kHome, EditMode::kOverwrite},
      {ctrl('K'), EditMode::kOverwrite},
      {kEnd, EditMode::kOverwrite},
      {ctrl('N'), EditMode::kOverwrite},
      {kLeft, EditMode::kOverwrite},
      {byteKey(0x1D), EditMode::kOverwrite},
      {kRight, EditMode::kOverwrite},
      {byteKey(0x1C), EditMode::kOverwrite},
      {namedKey(Key::kLeft, kCtrl), EditMode::kOverwrite},
      {ctrl('B'), EditMode::kOverwrite},
      {namedKey(Key::kRight, kCtrl), EditMode::kOverwrite},
      {ctrl('F'), EditMode::kOverwrite},
      {namedKey(Key::kEnd, kCtrl), EditMode::kOverwrite},
      {ctrl('E'), EditMode::kOverwrite},
      {ctrl('C'), EditMode::kOverwrite},
      {ctrl('J'), EditMode::kOverwrite},
      {byteKey('x'), EditMode::kInsert},
      {kBackspace, EditMode::kInsert},
      {kDel, EditMode::kInsert},
      {kTab, EditMode::kInsert},
      {ctrl('T'), EditMode::kInsert},
      {namedKey(Key::kUp), EditMode::kInsert},
      {namedKey(Key::kF1), EditMode::kInsert},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(run(script({typed("abc"), {kLeft, kIns, cases[i].key}})).mode, cases[i].after)
        << "case " << i;
  }
  // Ins is a toggle, so pressing it twice leads back to overwrite, the mode a new editor starts
  // in.
  EXPECT_EQ(run(script({typed("abc"), {kIns, kIns}})).mode, EditMode::kOverwrite);
  // Right switches insert off first, so the blank it enters at the end is typed in overwrite.
  EXPECT_EQ(run(script({typed("abc"), {kIns, kLeft, kRight, kRight}})).line, "abc ");
}

TEST(LineEditor, TheLineHoldsAtMost255Bytes) {
  const std::string full(255, 'x');
  // The 256th byte is refused with one beep. Line and position stay as they were, so the cursor is
  // still behind byte 255.
  const Edited typed_over = run(typed(full + "y"));
  EXPECT_EQ(typed_over.line, full);
  EXPECT_EQ(typed_over.position, 255u);
  EXPECT_EQ(typed_over.beeps, 1);

  // Right at the end of a line enters a blank, which here would be byte 256, so it meets the same
  // limit as typing.
  EXPECT_EQ(run(script({typed(full), {kRight}})).beeps, 1);
  // At the start of a full line there is still no room to insert: the last byte would be pushed
  // past 255, so the key is refused and nothing is dropped.
  const Edited inserted = run(script({typed(full), {kHome, kIns}, typed("y")}));
  EXPECT_EQ(inserted.line, full);
  EXPECT_EQ(inserted.beeps, 1);
  // Overwriting within a full line adds nothing, so it is allowed.
  const Edited overwritten = run(script({typed(full), {kHome}, typed("y")}));
  EXPECT_EQ(overwritten.line, "y" + full.substr(1));
  EXPECT_EQ(overwritten.beeps, 0);
  // A Tab at 250 wants 6 blanks; 5 fit and the sixth is refused.
  const Edited tab = run(script({typed(std::string(250, 'x')), {kTab}}));
  // 250 + 5 = 255, so the blanks that fit stay in the line and the Tab is not undone. The refusal
  // costs one beep.
  EXPECT_EQ(tab.line, std::string(250, 'x') + "     ");
  EXPECT_EQ(tab.beeps, 1);
}

TEST(LineEditor, EndingKeysReportTheirAction) {
  // Enter is pressed with the position at the start, since it must be reported from anywhere in
  // the line.
  EXPECT_EQ(run(script({typed("ab"), {kHome, byteKey(0x0D)}})).last_action, EditAction::kEnter);
  // Enter has three spellings, all with the same action: the byte 0x0D, the named key and Ctrl+M.
  EXPECT_EQ(run({namedKey(Key::kEnter)}).last_action, EditAction::kEnter);
  EXPECT_EQ(run({ctrl('M')}).last_action, EditAction::kEnter);
  EXPECT_EQ(run({ctrl('T')}).last_action, EditAction::kToggleFunctionKeys);

  const Edited ctrl_c = run(script({typed("abc"), {kHome, ctrl('C')}}));
  EXPECT_EQ(ctrl_c.last_action, EditAction::kCtrlC);
  // Home had moved to 0, so 3 shows that Ctrl+C itself goes to the end of the line. A prompt
  // relies on that to write its break text behind the whole line.
  EXPECT_EQ(ctrl_c.position, 3u);
}

TEST(LineEditor, RedrawCoversTheChangedPartAndTheFreedPositions) {
  // Drives the editor directly and not through run, because takeRedraw has to be called between
  // keys: each call reports the changes since the one before.
  LineEditor editor;
  for (const KeyEvent& key : typed("abcd")) editor.press(key);
  // The first number is the position from which the line must be drawn again, the second how many
  // positions behind its new end have become free. Four new bytes on an empty line give 0 and 0.
  EXPECT_EQ(editor.takeRedraw(), (Redraw{0, 0}));

  editor.press(byteKey('e'));
  // Only the fifth byte is new, so drawing starts at position 4 and the four bytes before it are
  // left alone.
  EXPECT_EQ(editor.takeRedraw(), (Redraw{4, 0}));

  editor.press(kLeft);
  editor.press(kHome);
  EXPECT_EQ(editor.takeRedraw(), std::nullopt);  // only the cursor moved

  editor.press(kRight);
  editor.press(kDel);  // "acde"
  // Deleting "b" at position 1 moves the rest left, so the line is drawn from 1 on, and it is one
  // byte shorter than before, so one position needs blanking.
  EXPECT_EQ(editor.takeRedraw(), (Redraw{1, 1}));

  // Changes between two redraws add up against what was drawn last.
  editor.press(kEnd);
  for (const KeyEvent& key : typed("xyz")) editor.press(key);
  editor.press(kHome);
  editor.press(namedKey(Key::kEnd, kCtrl));
  EXPECT_EQ(editor.line(), "");
  // "acde" was on the screen when "xyz" was added and everything deleted again. The freed count is
  // 4 and not 7, because "xyz" was never drawn.
  EXPECT_EQ(editor.takeRedraw(), (Redraw{0, 4}));

  // Overwriting a byte with the same byte changes nothing on the screen.
  editor.press(byteKey('q'));
  // The result is dropped on purpose: the call marks "q" as drawn, so the next one compares
  // against it.
  editor.takeRedraw();
  editor.press(kHome);
  editor.press(byteKey('q'));
  EXPECT_EQ(editor.takeRedraw(), std::nullopt);
}

}  // namespace
}  // namespace klarwort
