// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace klarwort {

/// A display that nobody sees: it keeps the last frame shown, for the tests and for a program
/// without a terminal.
class VirtualDisplay : public Display {
 public:
  VirtualDisplay(int width, int rows) : width_(width), rows_(rows) {}

  int width() const override { return width_; }
  int rows() const override { return rows_; }
  void show(const ScreenImage& image) override;
  void adopt(const ScreenImage& image) override;
  // Nobody sees this screen, so the end has no cursor to move.
  void finish(int) override {}

  /// The byte shown in a cell of the last frame (a blank before the first).
  unsigned char cell(int row, int column) const;
  int cursorRow() const { return cursor_row_; }
  int cursorColumn() const { return cursor_column_; }
  bool blockCursor() const { return block_cursor_; }
  /// How many frames were shown, and how many bells sounded.
  int shows() const { return shows_; }
  std::uint64_t bells() const { return bells_; }

 private:
  int width_;
  int rows_;
  std::vector<unsigned char> cells_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool block_cursor_ = false;
  int shows_ = 0;
  std::uint64_t seen_beeps_ = 0;
  std::uint64_t bells_ = 0;
};

}  // namespace klarwort
