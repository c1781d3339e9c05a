// SPDX-License-Identifier: MIT
#include "support/screen_difference.h"

#include <algorithm>
#include <sstream>

#include "platform/cp437.h"

namespace klarwort::testing {

// Compares the terminal with the screen model, cells first, then cursor position, then cursor
// shape, and describes only the first mismatch; an empty string means that they agree.
// `showsModel` repeats that comparison through `waitFor` while the program's output arrives, so a
// screen that is only half drawn is not yet a failure.
std::string cellDifference(const PtyTerminal& term, const ScreenModel& model) {
  std::ostringstream diff;
  for (int row = 1; row <= term.rows(); ++row) {
    for (int column = 1; column <= term.columns(); ++column) {
      // Tested before the model is asked, so that no cell outside it is read. On a terminal of 30
      // rows with a model of 25, rows 26 to 30 must be blank.
      const bool inside = row <= model.rows() && column <= model.width();
      const unsigned char byte = inside ? model.cell(row, column) : ' ';
      // A zero byte counts as a blank because the terminal reports an empty cell as U+0020.
      const char32_t expected = byte == 0 ? U' ' : kCp437Glyphs[byte];
      if (term.cell(row, column) != expected) {
        // Row and column go out before `std::hex`, so they stay decimal and only the code points
        // are hexadecimal.
        diff << "cell " << row << "," << column << ": terminal U+" << std::hex
             << static_cast<unsigned>(term.cell(row, column)) << ", model U+"
             << static_cast<unsigned>(expected) << "\nrow: " << term.rowText(row);
        return diff.str();
      }
    }
  }
  return {};
}

std::string screenDifference(const PtyTerminal& term, const ScreenModel& model) {
  if (std::string cells = cellDifference(term, model); !cells.empty()) return cells;
  std::ostringstream diff;
  ScreenImage image = model.image();
  // The model's cursor may lie beyond a smaller terminal: column 80 is expected at column 40 when
  // the terminal has 40 columns.
  image.cursor_row = std::min(image.cursor_row, term.rows());
  image.cursor_column = std::min(image.cursor_column, term.columns());
  if (term.cursorRow() != image.cursor_row || term.cursorColumn() != image.cursor_column) {
    diff << "cursor: terminal " << term.cursorRow() << "," << term.cursorColumn() << ", model "
         << image.cursor_row << "," << image.cursor_column;
  } else if (term.cursorShape() != (image.block_cursor ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                       : VTERM_PROP_CURSORSHAPE_UNDERLINE)) {
    diff << "cursor shape " << term.cursorShape();
  }
  return diff.str();
}

::testing::AssertionResult showsModel(PtyTerminal& term, const ScreenModel& model) {
  if (term.waitFor([&] { return screenDifference(term, model).empty(); })) {
    return ::testing::AssertionSuccess();
  }
  // The difference is worked out anew here, so the message describes the screen as it stands after
  // the wait.
  return ::testing::AssertionFailure()
         << "the terminal drifted from the program's screen: " << screenDifference(term, model)
         << "\n"
         << term.screenText();
}

}  // namespace klarwort::testing
