// SPDX-License-Identifier: MIT
#include "runtime/screen_model.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace klarwort {

namespace {
constexpr int kFieldWidth = 8;
constexpr int kFunctionKeys = 10;
}  // namespace

ScreenModel::ScreenModel(int width, int rows)
    : width_(width), rows_(rows), cells_(static_cast<std::size_t>(width) * rows, ' ') {
  if (width < 1 || rows < 2) throw std::invalid_argument("screen needs 1 column and 2 rows");
}

// Maps 1-based row and column to a row-major offset: at width 80, row 2, column 1 gives 80.
// Nothing is range-checked here, and column W + 1 would name the first cell of the next row.
std::size_t ScreenModel::index(int row, int column) const {
  return static_cast<std::size_t>(row - 1) * width_ + (column - 1);
}

std::string_view ScreenModel::rowBytes(int row) const {
  return {reinterpret_cast<const char*>(&cells_[index(row, 1)]), static_cast<std::size_t>(width_)};
}

bool ScreenModel::rowIsBlank(int row) const {
  const auto* first = &cells_[index(row, 1)];
  return std::all_of(first, first + width_, [](unsigned char c) { return c == ' ' || c == 0; });
}

void ScreenModel::setCursor(ScreenPosition position) {
  // Row R is refused, so glyphs written at the cursor cannot land in the function-key line.
  if (position.row < 1 || position.row > bottomRow() || position.column < 1 ||
      position.column > width_ + 1) {
    throw std::out_of_range("cursor outside the text window");
  }
  cursor_ = position;
}

void ScreenModel::putGlyph(unsigned char byte) {
  // The wrap waits for the next glyph: at width 80 the 80th glyph leaves the cursor in column 81,
  // and a full bottom row does not scroll until more is written.
  if (cursor_.column > width_) lineEnd();
  cells_[index(cursor_.row, cursor_.column)] = byte;
  ++cursor_.column;
}

void ScreenModel::lineEnd() {
  cursor_.column = 1;
  if (cursor_.row < bottomRow()) {
    ++cursor_.row;
    return;
  }
  // Only the window moves: row R keeps the function-key line.
  std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(index(2, 1)),
            cells_.begin() + static_cast<std::ptrdiff_t>(index(rows_, 1)),
            cells_.begin() + static_cast<std::ptrdiff_t>(index(1, 1)));
  // The copy leaves the old bottom row in place; with 25 rows, rows 2 to 24 have moved to 1 to 23
  // and row 24 still holds its former bytes.
  blankRow(bottomRow());
  // Prompt::LineView subtracts the growth of this count from its start row, so every scroll must
  // be counted.
  ++scrolls_;
}

void ScreenModel::blankRow(int row) {
  std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1)), width_, ' ');
}

void ScreenModel::clearWindow() {
  for (int row = 1; row <= bottomRow(); ++row) blankRow(row);
  cursor_ = ScreenPosition{1, 1};
}

void ScreenModel::clearScreen() {
  clearWindow();
  blankRow(rows_);
  if (function_key_line_on_) drawFunctionKeyLine();
}

void ScreenModel::toggleFunctionKeyLine() {
  function_key_line_on_ = !function_key_line_on_;
  // Needed in both directions: drawFunctionKeyLine writes only digits and relies on a blank row.
  blankRow(rows_);
  if (function_key_line_on_) drawFunctionKeyLine();
}

ScreenImage ScreenModel::image() const {
  ScreenImage image;
  image.width = width_;
  image.rows = rows_;
  image.cells = cells_;
  image.cursor_row = cursor_.row;
  image.cursor_column = std::min(cursor_.column, width_);
  image.block_cursor = cursor_shape_ == CursorShape::kBlock;
  image.scrolls = scrolls_;
  image.beeps = beeps_;
  return image;
}

void ScreenModel::drawFunctionKeyLine() {
  // No key has a text assigned, so each field shows only its key's number.
  const int fields = std::min(kFunctionKeys, width_ / kFieldWidth);
  for (int key = 1; key <= fields; ++key) {
    const std::string number = std::to_string(key);
    // Key 10 starts in column 73, its digits filling 73 and 74.
    const int column = (key - 1) * kFieldWidth + 1;
    for (std::size_t i = 0; i < number.size(); ++i) {
      cells_[index(rows_, column + static_cast<int>(i))] = static_cast<unsigned char>(number[i]);
    }
  }
}

}  // namespace klarwort
