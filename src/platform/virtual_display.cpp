// SPDX-License-Identifier: MIT
#include "platform/virtual_display.h"

namespace klarwort {

void VirtualDisplay::show(const ScreenImage& image) {
  // Must run before adopt overwrites seen_beeps_: with 2 beeps seen and 5 in the image, 3 bells
  // are added.
  bells_ += image.beeps - seen_beeps_;
  adopt(image);
  ++shows_;
}

void VirtualDisplay::adopt(const ScreenImage& image) {
  cells_.assign(image.cells.begin(), image.cells.end());
  cursor_row_ = image.cursor_row;
  cursor_column_ = image.cursor_column;
  block_cursor_ = image.block_cursor;
  seen_beeps_ = image.beeps;
}

unsigned char VirtualDisplay::cell(int row, int column) const {
  if (cells_.empty()) return ' ';
  // Rows and columns count from 1: at width 80, row 2, column 1 is index 80.
  return cells_[static_cast<std::size_t>(row - 1) * width_ + (column - 1)];
}

}  // namespace klarwort
