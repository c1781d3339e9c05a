// SPDX-License-Identifier: MIT
// Every escape sequence this writer sends:
//   CSI ? 7 l          autowrap off: the program places every character itself
//   CSI t ; b r        scroll region rows t to b (DECSTBM); CSI r resets it to the whole screen
//   CSI 2 J            erase the whole screen (all rows of the window blank)
//   CSI K              erase from the cursor to the end of the row
//   CSI r ; c H        cursor to row r, column c (CSI r H for column 1, CSI H for home)
//   CSI c G            cursor to column c of its row
//   CR, CR LF          cursor to column 1 / column 1 of the next row
//   LF                 at the bottom margin: scrolls the text window up by one row
//   CSI 4 SP q         steady underline cursor (overwrite mode)
//   CSI 2 SP q         steady block cursor (insert mode)
//   BEL                the bell
// Text goes out as UTF-8, each byte as its code page 437 glyph, so no byte of a text ever reaches
// the terminal as a control character.
#include "platform/terminal_writer.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "platform/cp437.h"
#include "platform/descriptor_io.h"

namespace klarwort {

namespace {

constexpr int kUnknown = -1;
// Unchanged cells between two changed ones are sent again when that is shorter than a move.
constexpr int kLongestBridge = 4;
// More bells than this in one frame sound as one anyway.
constexpr std::uint64_t kMostBells = 8;

int canonical(unsigned char byte) { return byte == 0 ? ' ' : byte; }

const std::array<std::string, 256>& glyphs() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> utf8;
    for (int byte = 0; byte < 256; ++byte) {
      appendUtf8(utf8[byte], byte == 0 ? U' ' : kCp437Glyphs[byte]);
    }
    return utf8;
  }();
  return table;
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

TerminalWriter::TerminalWriter(int fd, int width, int rows, std::function<bool()> take_resize,
                               std::mutex* output_lock)
    : fd_(fd),
      width_(width),
      rows_(rows),
      terminal_rows_(rows),
      terminal_columns_(width),
      take_resize_(std::move(take_resize)),
      output_lock_(output_lock),
      shadow_(static_cast<std::size_t>(width) * rows, kUnknown) {}

void TerminalWriter::querySize() {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal_rows_ = size.ws_row;
    terminal_columns_ = size.ws_col;
  }
}

void TerminalWriter::setUp() {
  if (setup_ == Setup::kRedraw) {
    out_ += "\x1b[r\x1b[2J";
    std::fill(shadow_.begin(), shadow_.end(), ' ');
    shape_known_ = false;
  }
  out_ += "\x1b[?7l";
  // The window scrolls in a region only when all of it is on the terminal.
  region_ = terminal_rows_ >= rows_;
  if (region_) {
    out_ += "\x1b[1;";
    appendNumber(out_, rows_ - 1);
    out_ += 'r';
  } else {
    out_ += "\x1b[r";
  }
  // Setting the region homes the cursor.
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_column_ = 1;
  setup_ = Setup::kNone;
}

void TerminalWriter::show(const ScreenImage& image) {
  if (take_resize_ && take_resize_()) {
    querySize();
    setup_ = Setup::kRedraw;
  }
  if (setup_ != Setup::kNone) setUp();

  scroll(image.scrolls - seen_scrolls_);
  seen_scrolls_ = image.scrolls;

  const int rows = shownRows();
  const int columns = shownColumns();
  bool window_blank = true;
  bool shown_blank = true;
  for (int row = 1; row < rows_ && window_blank; ++row) {
    const auto* cells = &image.cells[static_cast<std::size_t>(row - 1) * width_];
    window_blank =
        std::all_of(cells, cells + width_, [](unsigned char c) { return canonical(c) == ' '; });
  }
  for (int row = 1; row <= rows && window_blank && shown_blank; ++row) {
    for (int column = 1; column <= columns; ++column) {
      if (shadow(row, column) != ' ') shown_blank = false;
    }
  }
  if (window_blank && !shown_blank) {
    // A cleared window: one erase instead of a row each.
    out_ += "\x1b[2J";
    std::fill(shadow_.begin(), shadow_.end(), ' ');
  }
  for (int row = 1; row <= rows; ++row) updateRow(image, row);

  if (!shape_known_ || block_cursor_ != image.block_cursor) {
    out_ += image.block_cursor ? "\x1b[2 q" : "\x1b[4 q";
    shape_known_ = true;
    block_cursor_ = image.block_cursor;
  }
  out_.append(static_cast<std::size_t>(std::min(image.beeps - seen_beeps_, kMostBells)), '\a');
  seen_beeps_ = image.beeps;

  moveTo(std::min(image.cursor_row, rows), std::min(image.cursor_column, columns));
  send();
}

void TerminalWriter::scroll(std::uint64_t count) {
  if (count == 0) return;
  const int window = rows_ - 1;
  if (!region_ || count >= static_cast<std::uint64_t>(window)) {
    // Nothing of the old window stays in view: the rows are drawn anew.
    for (int row = 1; row <= window; ++row) {
      for (int column = 1; column <= width_; ++column) shadow(row, column) = kUnknown;
    }
    return;
  }
  if (!cursor_known_ || cursor_row_ != window) {
    out_ += "\x1b[";
    appendNumber(out_, window);
    out_ += 'H';
    cursor_known_ = true;
    cursor_row_ = window;
    cursor_column_ = 1;
  }
  const int lines = static_cast<int>(count);
  out_.append(static_cast<std::size_t>(lines), '\n');
  std::copy(shadow_.begin() + static_cast<std::ptrdiff_t>(lines) * width_,
            shadow_.begin() + static_cast<std::ptrdiff_t>(window) * width_, shadow_.begin());
  std::fill(shadow_.begin() + static_cast<std::ptrdiff_t>(window - lines) * width_,
            shadow_.begin() + static_cast<std::ptrdiff_t>(window) * width_, ' ');
}

void TerminalWriter::updateRow(const ScreenImage& image, int row) {
  const int columns = shownColumns();
  const auto* cells = &image.cells[static_cast<std::size_t>(row - 1) * width_];
  auto differs = [&](int column) { return shadow(row, column) != canonical(cells[column - 1]); };
  int first = 1;
  while (first <= columns && !differs(first)) ++first;
  if (first > columns) return;
  int last = columns;
  while (!differs(last)) --last;
  // The blank tail of the row: erased in one go when that is shorter than writing blanks.
  int tail = columns + 1;
  while (tail > 1 && canonical(cells[tail - 2]) == ' ') --tail;
  const int erase_from = std::max(first, tail);
  const bool erase = last >= tail && last - erase_from + 1 > 3;
  const int write_to = erase ? erase_from - 1 : last;

  int column = first;
  while (column <= write_to) {
    if (!differs(column)) {
      ++column;
      continue;
    }
    int end = column;
    for (int next = column + 1; next <= write_to; ++next) {
      if (!differs(next)) continue;
      if (next - end - 1 > kLongestBridge) break;
      end = next;
    }
    writeCells(image, row, column, end);
    column = end + 1;
  }
  if (erase) {
    moveTo(row, erase_from);
    out_ += "\x1b[K";
    for (int c = erase_from; c <= columns; ++c) shadow(row, c) = ' ';
  }
}

void TerminalWriter::writeCells(const ScreenImage& image, int row, int first, int last) {
  moveTo(row, first);
  const auto* cells = &image.cells[static_cast<std::size_t>(row - 1) * width_];
  for (int column = first; column <= last; ++column) {
    out_ += glyphs()[cells[column - 1]];
    shadow(row, column) = canonical(cells[column - 1]);
  }
  // Without autowrap, where a cursor stands after the last column differs between terminals.
  if (last < terminal_columns_) {
    cursor_column_ = last + 1;
  } else {
    cursor_known_ = false;
  }
}

void TerminalWriter::moveTo(int row, int column) {
  if (cursor_known_ && row == cursor_row_ && column == cursor_column_) return;
  const int bottom_margin = region_ ? rows_ - 1 : terminal_rows_;
  if (cursor_known_ && row == cursor_row_ && column == 1) {
    out_ += '\r';
  } else if (cursor_known_ && row == cursor_row_) {
    out_ += "\x1b[";
    appendNumber(out_, column);
    out_ += 'G';
  } else if (cursor_known_ && column == 1 && row == cursor_row_ + 1 &&
             cursor_row_ != bottom_margin) {
    out_ += "\r\n";
  } else {
    out_ += "\x1b[";
    if (row != 1 || column != 1) appendNumber(out_, row);
    if (column != 1) {
      out_ += ';';
      appendNumber(out_, column);
    }
    out_ += 'H';
  }
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

void TerminalWriter::adopt(const ScreenImage& image) {
  for (std::size_t i = 0; i < shadow_.size(); ++i) shadow_[i] = canonical(image.cells[i]);
  seen_scrolls_ = image.scrolls;
  seen_beeps_ = image.beeps;
  cursor_known_ = false;
  shape_known_ = false;
  setup_ = Setup::kModes;
}

void TerminalWriter::finish(int row) {
  // The whole screen scrolls again, as the shell expects.
  out_ += "\x1b[r";
  region_ = false;
  cursor_known_ = false;
  if (row <= terminal_rows_) {
    moveTo(row, 1);
  } else {
    moveTo(terminal_rows_, 1);
    out_ += '\n';
  }
  send();
}

void TerminalWriter::send() {
  if (out_.empty()) return;
  std::unique_lock<std::mutex> lock;
  if (output_lock_ != nullptr) lock = std::unique_lock(*output_lock_);
  // A terminal that has gone away takes nothing more; the screen is not worth an error.
  const WriteOutcome outcome = writeAll(fd_, out_.data(), out_.size());
  write_calls_ += outcome.calls;
  bytes_written_ += outcome.written;
  out_.clear();
}

}  // namespace klarwort
