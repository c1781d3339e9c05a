// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display.h"

namespace klarwort {

/// The display on a terminal (ECMA-48, xterm-compatible). It keeps a copy of what the terminal
/// shows and sends only the cells and cursor moves that differ, a scroll of the text window as a
/// scroll inside a scroll region (rows 1 to R - 1, so row R stays), and each frame in one write.
/// The terminal must be in raw mode: no output processing, so LF moves down only.
class TerminalWriter : public Display {
 public:
  /// Writes to `fd` a screen of `width` x `rows`. `take_resize`, when given, is asked at each
  /// frame and answers true once after each change of the terminal's size (or whenever the
  /// terminal may show anything else); the screen keeps its size and is drawn anew, cursor shape
  /// and all, clipped to the terminal. `output_lock`, when given, is held for each write.
  TerminalWriter(int fd, int width, int rows, std::function<bool()> take_resize = {},
                 std::mutex* output_lock = nullptr);

  int width() const override { return width_; }
  int rows() const override { return rows_; }
  void show(const ScreenImage& image) override;
  void adopt(const ScreenImage& image) override;
  void finish(int row) override;

  /// Write calls and bytes sent so far.
  std::uint64_t writeCalls() const { return write_calls_; }
  std::uint64_t bytesWritten() const { return bytes_written_; }

 private:
  enum class Setup { kNone, kModes, kRedraw };

  int shownRows() const { return std::min(rows_, terminal_rows_); }
  int shownColumns() const { return std::min(width_, terminal_columns_); }
  int& shadow(int row, int column) {
    return shadow_[static_cast<std::size_t>(row - 1) * width_ + (column - 1)];
  }
  void querySize();
  void setUp();
  void scroll(std::uint64_t count);
  void updateRow(const ScreenImage& image, int row);
  void writeCells(const ScreenImage& image, int row, int first, int last);
  void moveTo(int row, int column);
  void send();

  int fd_;
  int width_;
  int rows_;
  int terminal_rows_;
  int terminal_columns_;
  std::function<bool()> take_resize_;
  std::mutex* output_lock_;
  Setup setup_ = Setup::kModes;
  bool region_ = false;
  // What the terminal shows, as canonical bytes (0x00 as a blank); kUnknown where it is not known.
  std::vector<int> shadow_;
  bool cursor_known_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool shape_known_ = false;
  bool block_cursor_ = false;
  std::uint64_t seen_scrolls_ = 0;
  std::uint64_t seen_beeps_ = 0;
  std::string out_;
  std::uint64_t write_calls_ = 0;
  std::uint64_t bytes_written_ = 0;
};

}  // namespace klarwort
