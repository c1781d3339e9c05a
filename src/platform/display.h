// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

namespace klarwort {

/// One frame of the program's screen as a display is to show it.
struct ScreenImage {
  int width = 0;
  int rows = 0;
  /// width x rows code page 437 bytes, row by row; 0x00 shows as a blank.
  std::span<const unsigned char> cells;
  /// Where the cursor is shown: row 1 to rows, column 1 to width.
  int cursor_row = 1;
  int cursor_column = 1;
  bool block_cursor = false;
  /// Scrolls of the text window (rows 1 to rows - 1) and bells since the start. A display compares
  /// them with the counts it has seen, so a scroll can be sent as a scroll and not as a redraw.
  std::uint64_t scrolls = 0;
  std::uint64_t beeps = 0;
};

/// Where the program's screen is shown: the terminal, or a grid that nobody sees.
class Display {
 public:
  virtual ~Display() = default;

  virtual int width() const = 0;
  virtual int rows() const = 0;
  /// Brings the display to show `image`, sending only what differs from what it already shows,
  /// and sounds the bells counted since the last call. One write per call.
  virtual void show(const ScreenImage& image) = 0;
  /// Another program has written to the display: what it shows stays and is taken to be `image`;
  /// the cursor and the modes are unknown and are set again by the next `show`.
  virtual void adopt(const ScreenImage& image) = 0;
  /// The program ends: the cursor goes to column 1 of `row`; `rows() + 1` means below the
  /// screen, which then moves up by one row as a whole.
  virtual void finish(int row) = 0;
};

}  // namespace klarwort
