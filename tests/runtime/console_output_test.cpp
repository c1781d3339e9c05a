// SPDX-License-Identifier: MIT
#include "runtime/console_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/virtual_display.h"
#include "runtime/screen_model.h"
#include "support/pipe_capture.h"

namespace klarwort {
namespace {

// Only blanks at the end go, so a blank row becomes an empty string and leading blanks still
// count. A test that cares about trailing blanks has to compare the untrimmed row.
std::string trimmed(std::string_view row) {
  std::string text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class ConsoleOutputTest : public ::testing::Test {
 protected:
  explicit ConsoleOutputTest(int width = 80, int rows = 25)
      : display_(width, rows), out_(display_) {}

  // This reads the console's own screen model, which is up to date even before a flush.
  std::string row(int r) const { return trimmed(out_.screen().rowBytes(r)); }
  // What the display shows, so a missing flush shows as a difference.
  std::string shownRow(int r) const {
    std::string text;
    for (int c = 1; c <= display_.width(); ++c) text += static_cast<char>(display_.cell(r, c));
    return trimmed(text);
  }
  // Writes one line for each row of the window, 24 on a 25-row screen. The last line end falls in
  // the bottom window row and scrolls once, so "row 2" ends up in row 1.
  void fillWindow() {
    for (int r = 1; r < display_.rows(); ++r) out_.printLine(TextValue("row " + std::to_string(r)));
  }

  VirtualDisplay display_;
  ConsoleOutput out_;
};

// A number of zero or more gets a blank in front, a negative one its minus sign, and both get a
// blank behind. "x ", " 5 " and " y" therefore join to two blanks on either side of the 5.
TEST_F(ConsoleOutputTest, NumberFormBringsItsOwnBlanks) {
  out_.printText(TextValue("x "));
  out_.printCount(5);
  out_.printLine(TextValue(" y"));
  EXPECT_EQ(shownRow(1), "x  5  y");
  EXPECT_EQ(display_.cursorRow(), 2);
  EXPECT_EQ(display_.cursorColumn(), 1);

  const struct {
    std::int64_t n;
    const char* form;
  } kForms[] = {
      {0, " 0 "},          {32767, " 32767 "},           {-1, "-1 "},
      {-32768, "-32768 "}, {4294967296, " 4294967296 "}, {INT64_MIN, "-9223372036854775808 "}};
  for (const auto& form : kForms) {
    out_.clearScreen();
    out_.printCount(form.n);
    // The row is cut to the length of the expected form rather than trimmed, because trimming
    // would hide a missing blank at the end.
    EXPECT_EQ(std::string(out_.screen().rowBytes(1).substr(0, std::string(form.form).size())),
              form.form);
    EXPECT_EQ(out_.consoleColumn(), static_cast<int>(std::string(form.form).size()) + 1);
  }
}

TEST_F(ConsoleOutputTest, PlacementRuleStartsWhatDoesNotFitOnAFreshRow) {
  const std::string full(80, 'a');
  out_.printLine(TextValue(full));
  out_.printLine(TextValue("next"));
  EXPECT_EQ(row(1), full);
  EXPECT_EQ(row(2), "next") << "a full row and its line end leave no empty row";

  // After 49 dots the cursor is in column 50, which leaves columns 50 to 80, 31 in all. A text of
  // 31 still fits, while one of 35 moves to row 2 as a whole.
  const struct {
    int length;
    int expected_row;
  } kCases[] = {{35, 2}, {31, 1}, {30, 1}};
  for (const auto& c : kCases) {
    out_.clearScreen();
    out_.printText(TextValue(std::string(49, '.')));
    ASSERT_EQ(out_.consoleColumn(), 50);
    out_.printLine(TextValue(std::string(c.length, 'b')));
    EXPECT_EQ(out_.screen().cell(c.expected_row, c.expected_row == 1 ? 50 : 1), 'b') << c.length;
  }

  // Longer than a row: begun on a fresh row and wrapped; at column 1 nothing is added.
  out_.clearScreen();
  out_.printText(TextValue("x"));
  out_.printText(TextValue(std::string(100, 'c')));
  EXPECT_EQ(row(1), "x");
  EXPECT_EQ(row(2), std::string(80, 'c'));
  EXPECT_EQ(row(3), std::string(20, 'c'));

  // A text that just fills the row leaves the cursor in column W + 1, shown in column W.
  out_.clearScreen();
  out_.printText(TextValue(std::string(80, 'd')));
  EXPECT_EQ(out_.cursor(), (ScreenPosition{1, 81}));
  EXPECT_EQ(display_.cursorColumn(), 80);
  out_.printText(TextValue(""));
  EXPECT_EQ(out_.cursor(), (ScreenPosition{1, 81})) << "an empty text moves nothing";
}

TEST_F(ConsoleOutputTest, ControlBytesAct) {
  // The tab blanks columns 1 to 8, so the x lands in column 9. The next tab, from column 10, leads
  // to column 17.
  out_.printText(TextValue("\tx"));
  EXPECT_EQ(out_.screen().cell(1, 9), 'x');
  out_.printText(TextValue("\t"));
  EXPECT_EQ(out_.consoleColumn(), 17);
  // The literal is split because a hex escape takes in every hex digit that follows: "\x08b" would
  // be read as one escape.
  out_.printText(
      TextValue("a\x08"
                "b\x7F"
                "c"));
  EXPECT_EQ(row(1).substr(16),
            "a\x08"
            "b\x7F"
            "c")
      << "0x08 and 0x7F are glyphs";

  // "one" still goes on row 1 behind the earlier text. CR and LF each begin a new row, and the
  // line end of printLine leaves the cursor at row 4, column 1.
  out_.printLine(TextValue("one\rtwo\nthree"));
  EXPECT_EQ(row(2), "two");
  EXPECT_EQ(row(3), "three");

  const auto beeps = out_.screen().beeps();
  out_.printText(TextValue("\a"));
  EXPECT_EQ(out_.screen().beeps(), beeps + 1);
  EXPECT_EQ(display_.bells(), 1u);
  EXPECT_EQ(out_.cursor(), (ScreenPosition{4, 1})) << "the beep does not move the cursor";

  out_.toggleFunctionKeyLine();
  out_.printText(TextValue("zz\x0Cq"));
  EXPECT_EQ(row(1), "q");
  EXPECT_EQ(row(3), "") << "0x0C blanks the window";
  EXPECT_EQ(row(25).substr(0, 2), "1 ") << "and leaves row R alone";

  // The cursor stands behind the "q", so "-" goes to column 2. After the homing byte, "h"
  // overwrites the "q".
  out_.printText(TextValue("-\x0Bh"));
  EXPECT_EQ(row(1), "h-") << "0x0B homes the cursor";
  EXPECT_EQ(out_.cursor(), (ScreenPosition{1, 2}));
}

TEST_F(ConsoleOutputTest, CursorMoveBytesStopAtTheWindowsEdges) {
  // Moves right and left wrap between rows, but not past the first or last position of the window,
  // whose last row is 24. Column 81 is the pending position after a full row: a move right goes to
  // the next row, while a move left goes to column 79, because the cursor is shown in column 80.
  const struct {
    ScreenPosition from;
    char byte;
    ScreenPosition to;
  } kMoves[] = {
      {{5, 10}, '\x1C', {5, 11}}, {{5, 80}, '\x1C', {6, 1}},  {{24, 80}, '\x1C', {24, 80}},
      {{5, 81}, '\x1C', {6, 1}},  {{5, 10}, '\x1D', {5, 9}},  {{5, 1}, '\x1D', {4, 80}},
      {{1, 1}, '\x1D', {1, 1}},   {{5, 81}, '\x1D', {5, 79}}, {{5, 10}, '\x1E', {4, 10}},
      {{1, 10}, '\x1E', {1, 10}}, {{5, 10}, '\x1F', {6, 10}}, {{24, 10}, '\x1F', {24, 10}},
  };
  for (const auto& move : kMoves) {
    out_.setCursor(move.from);
    out_.writeBytes(std::string(1, move.byte));
    EXPECT_EQ(out_.cursor(), move.to)
        << int(move.byte) << " from " << move.from.row << "," << move.from.column;
  }
  EXPECT_EQ(out_.scrolls(), 0u);
}

TEST_F(ConsoleOutputTest, BottomRowLineEndScrollsTheWindowOnly) {
  out_.toggleFunctionKeyLine();
  fillWindow();
  EXPECT_EQ(out_.scrolls(), 1u) << "the 24th line end is in the bottom row";
  EXPECT_EQ(row(1), "row 2");
  EXPECT_EQ(row(23), "row 24");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(shownRow(25),
            "1       2       3       4       5       6       7       8       9     "
            "  10");
  // Switching the key line off blanks row 25 but does not give it to the window: the next line end
  // in row 24 still scrolls.
  out_.toggleFunctionKeyLine();
  EXPECT_EQ(row(25), "");
  out_.printLine(TextValue("more"));
  EXPECT_EQ(out_.scrolls(), 2u);
  EXPECT_EQ(row(25), "") << "row R stays blank";
  EXPECT_EQ(row(23), "more");
}

TEST_F(ConsoleOutputTest, ClearScreenBlanksAllRowsAndRedrawsTheKeyLine) {
  fillWindow();
  out_.toggleFunctionKeyLine();
  out_.clearScreen();
  // The rows are read from the display, so this also checks that clearScreen shows its result
  // without a separate flush.
  for (int r = 1; r < 25; ++r) EXPECT_EQ(shownRow(r), "") << r;
  EXPECT_EQ(shownRow(25).substr(0, 9), "1       2");
  EXPECT_EQ(out_.cursor(), (ScreenPosition{1, 1}));
  out_.toggleFunctionKeyLine();
  out_.clearScreen();
  EXPECT_EQ(shownRow(25), "");
}

TEST_F(ConsoleOutputTest, EchoShowsEveryByteAsAGlyph) {
  out_.writeBytes("> ");
  // The explicit length covers the letter and the six control bytes. Echoed bytes take one cell
  // each and have no effect, so the cursor moves to column 10 and no bell sounds.
  out_.echoGlyphs(std::string("a\a\r\n\t\x0C\x1B", 7));
  EXPECT_EQ(display_.shows(), 0) << "the lower-level operations wait for flush()";
  out_.flush();
  EXPECT_EQ(shownRow(1), std::string("> a\a\r\n\t\x0C\x1B", 9));
  EXPECT_EQ(display_.bells(), 0u);
  out_.echoGlyphs(std::string(80, 'e'));
  // From column 10, 71 of the 80 glyphs fill row 1 and the other 9 go to row 2, which leaves the
  // cursor in column 10 again. Echoed text wraps where it stands and is not moved to a fresh row.
  EXPECT_EQ(out_.cursor(), (ScreenPosition{2, 10}));
  out_.typedLineEnd();
  EXPECT_EQ(out_.cursor(), (ScreenPosition{3, 1}));
  out_.setCursorShape(CursorShape::kBlock);
  out_.flush();
  EXPECT_TRUE(display_.blockCursor());
}

class NarrowConsoleTest : public ConsoleOutputTest {
 protected:
  NarrowConsoleTest() : ConsoleOutputTest(40, 25) {}
};

// From column 40 the tab writes a single blank and stops in the pending column 41, so the "y"
// begins row 2. The key line shows five keys because each takes eight columns.
TEST_F(NarrowConsoleTest, FortyColumnsWrapAndShowFiveKeys) {
  EXPECT_EQ(out_.consoleWidth(), 40);
  out_.printText(TextValue(std::string(39, 'x')));
  out_.printText(TextValue("\t"));
  EXPECT_EQ(out_.cursor(), (ScreenPosition{1, 41}));
  out_.printText(TextValue("y"));
  EXPECT_EQ(row(2), "y");
  out_.toggleFunctionKeyLine();
  out_.flush();
  EXPECT_EQ(shownRow(25), "1       2       3       4       5");
}

// A tab on a screen narrower than a tab field: its blanks end with the row.
TEST(TinyConsole, TabEndsAtTheEndOfARowWithoutATabStop) {
  VirtualDisplay display(2, 3);
  ConsoleOutput out(display);
  // With two columns no tab stop lies within the row, so the tab ends in the pending column 3. The
  // line end then leads to row 2 without an empty row between.
  out.printLine("\t");
  EXPECT_EQ(out.cursor(), (ScreenPosition{2, 1}));
  EXPECT_EQ(out.screen().scrolls(), 0u) << "one row of blanks, not row after row";
  out.printText("x\t");
  EXPECT_EQ(out.cursor(), (ScreenPosition{2, 3}));
  EXPECT_EQ(out.screen().rowBytes(2), "x ");

  // Widths 1, 7 and 8 end in the pending column behind the row. At width 9 the tab stop in column
  // 9 is a real column of the row.
  const struct {
    int width;
    ScreenPosition after;
  } kWidths[] = {{1, {1, 2}}, {7, {1, 8}}, {8, {1, 9}}, {9, {1, 9}}};
  for (const auto& c : kWidths) {
    VirtualDisplay wide(c.width, 3);
    ConsoleOutput console(wide);
    console.printText("\t");
    EXPECT_EQ(console.cursor(), c.after) << c.width << " columns";
  }
}

// Standard output redirected to a pipe; the screen keeps only the echo.
class RedirectedConsoleTest : public ::testing::Test {
 protected:
  // The sink writes to the pipe and the console uses both sink and display, so the members are
  // declared in that order.
  RedirectedConsoleTest() : sink_(pipe_.writeEnd()), display_(80, 25), out_(display_, &sink_) {}
  std::string written() { return pipe_.take(); }

  testing::PipeCapture pipe_;
  FdByteSink sink_;
  VirtualDisplay display_;
  ConsoleOutput out_;
};

TEST_F(RedirectedConsoleTest, BytesGoOutUnchangedExceptLineEnds) {
  // CR and LF each become CR LF on their own, so a CR LF pair in the text gives two line ends. The
  // 12 bytes grow to 16.
  out_.printText(TextValue(std::string("a\rb\nc\r\nd\t\x0C\a\x1B", 12)));
  EXPECT_EQ(written(), std::string("a\r\nb\r\nc\r\n\r\nd\t\x0C\a\x1B", 16));
  EXPECT_EQ(out_.consoleColumn(), 12) << "d, the tab up to 9, then three bytes";
  out_.printCount(-7);
  out_.printLine(TextValue("z"));
  EXPECT_EQ(written(), "-7 z\r\n");
  EXPECT_EQ(out_.consoleColumn(), 1);

  // The 79 bytes lead to column 80, where only one column is left. The two bytes of "vv" do not
  // fit, so a line end goes out first.
  out_.printText(TextValue(std::string(79, 'w')));
  out_.printText(TextValue("vv"));
  EXPECT_EQ(written(), std::string(79, 'w') + "\r\nvv") << "the placement rule counts bytes";

  out_.writeBytes("> ");
  out_.echoGlyphs("typed");
  out_.typedLineEnd();
  out_.flush();
  // The typed characters are missing from the output, but the line end that finishes them goes out
  // as well.
  EXPECT_EQ(written(), "> \r\n");
  // Five print calls show the screen once each, and the flush adds the sixth. The lower-level
  // calls in between do not show anything.
  EXPECT_EQ(display_.shows(), 6);
  // Redirected output has not moved the screen's cursor, so the echo starts in the top left
  // corner.
  EXPECT_EQ(display_.cell(1, 1), 't') << "the typed line shows on the screen only";
  EXPECT_EQ(display_.cursorRow(), 2);
}

}  // namespace
}  // namespace klarwort
