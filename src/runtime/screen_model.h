// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "runtime/console_output.h"

namespace klarwort {

/// The program's own screen: W x R cells of code page 437 bytes, the cursor and its shape. Rows 1
/// to R - 1 are the text window, which scrolls alone; row R is the function-key line. Pure: it is
/// what the displays show and what the tests read.
class ScreenModel {
 public:
  /// A blank screen; the cursor in row 1, column 1. At least 1 column and 2 rows.
  ScreenModel(int width, int rows);

  int width() const { return width_; }
  int rows() const { return rows_; }
  /// The text window's last row, R - 1.
  int bottomRow() const { return rows_ - 1; }

  /// The byte in a cell, row 1 to R, column 1 to W.
  unsigned char cell(int row, int column) const { return cells_[index(row, column)]; }
  /// The W bytes of a row.
  std::string_view rowBytes(int row) const;
  /// True when every cell of the row shows nothing (a blank or 0x00).
  bool rowIsBlank(int row) const;

  ScreenPosition cursor() const { return cursor_; }
  /// Row 1 to R - 1, column 1 to W + 1; anything else is a fault of the caller.
  void setCursor(ScreenPosition position);

  /// Puts a glyph at the cursor and advances; from column W + 1 a line end comes first.
  void putGlyph(unsigned char byte);
  /// Column 1 of the next row; in the bottom row of the window the window scrolls instead.
  void lineEnd();
  /// Blanks rows 1 to R - 1 and puts the cursor in row 1, column 1.
  void clearWindow();
  /// Blanks the window and row R (the function-key line is drawn anew when it is on), cursor home.
  void clearScreen();

  bool functionKeyLineOn() const { return function_key_line_on_; }
  void toggleFunctionKeyLine();

  CursorShape cursorShape() const { return cursor_shape_; }
  void setCursorShape(CursorShape shape) { cursor_shape_ = shape; }

  /// How often the window has scrolled, and how often the bell was sounded, since the start.
  std::uint64_t scrolls() const { return scrolls_; }
  std::uint64_t beeps() const { return beeps_; }
  void beep() { ++beeps_; }

  /// The frame for a display; the cursor of column W + 1 is shown in column W.
  ScreenImage image() const;

 private:
  std::size_t index(int row, int column) const;
  void blankRow(int row);
  void drawFunctionKeyLine();

  int width_;
  int rows_;
  std::vector<unsigned char> cells_;
  ScreenPosition cursor_;
  CursorShape cursor_shape_ = CursorShape::kUnderline;
  bool function_key_line_on_ = false;
  std::uint64_t scrolls_ = 0;
  std::uint64_t beeps_ = 0;
};

}  // namespace klarwort
