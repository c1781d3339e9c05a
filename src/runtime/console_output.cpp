// SPDX-License-Identifier: MIT
#include "runtime/console_output.h"

#include <algorithm>
#include <string>

#include "platform/byte_sink.h"
#include "platform/display.h"
#include "runtime/screen_model.h"

namespace klarwort {

namespace {

constexpr int kTabStop = 8;

int nextTabColumn(int column) { return ((column - 1) / kTabStop + 1) * kTabStop + 1; }

// Where a tab's blanks end on the screen: a column 8k + 1, or the end of a row too narrow to
// have one after column 1 (a narrow terminal window), which would otherwise never come.
bool endsTab(int column, int width) {
  return (column - 1) % kTabStop == 0 || (width < kTabStop && column > width);
}

// The console's number form: a blank or a minus sign, the digits, a blank.
std::string numberForm(std::int64_t n) {
  std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return (n < 0 ? "-" : " ") + digits + " ";
}

}  // namespace

ConsoleOutput::ConsoleOutput(Display& display, ByteSink* redirected_output)
    : display_(display),
      screen_(std::make_unique<ScreenModel>(display.width(), display.rows())),
      redirected_output_(redirected_output) {}

ConsoleOutput::~ConsoleOutput() = default;

void ConsoleOutput::printText(std::string_view text) {
  place(text.size());
  for (const char byte : text) writeByte(static_cast<unsigned char>(byte));
  flush();
}

void ConsoleOutput::printLine(std::string_view text) {
  place(text.size());
  for (const char byte : text) writeByte(static_cast<unsigned char>(byte));
  outputLineEnd();
  flush();
}

void ConsoleOutput::printCount(std::int64_t n) {
  const std::string form = numberForm(n);
  place(form.size());
  for (char c : form) writeByte(static_cast<unsigned char>(c));
  flush();
}

void ConsoleOutput::clearScreen() {
  // Standard output gets nothing: a redirected file holds only what was written.
  screen_->clearScreen();
  flush();
}

int ConsoleOutput::consoleColumn() const {
  return redirected() ? redirected_column_ : screen_->cursor().column;
}

int ConsoleOutput::consoleWidth() const { return screen_->width(); }

void ConsoleOutput::writeBytes(std::string_view bytes) {
  for (char c : bytes) writeByte(static_cast<unsigned char>(c));
}

void ConsoleOutput::lineEnd() { outputLineEnd(); }

void ConsoleOutput::echoGlyphs(std::string_view bytes) {
  for (char c : bytes) screen_->putGlyph(static_cast<unsigned char>(c));
}

void ConsoleOutput::typedLineEnd() {
  if (redirected()) outputLineEnd();
  screen_->lineEnd();
}

ScreenPosition ConsoleOutput::cursor() const { return screen_->cursor(); }

void ConsoleOutput::setCursor(ScreenPosition position) { screen_->setCursor(position); }

std::uint64_t ConsoleOutput::scrolls() const { return screen_->scrolls(); }

void ConsoleOutput::setCursorShape(CursorShape shape) { screen_->setCursorShape(shape); }

void ConsoleOutput::beep() { screen_->beep(); }

void ConsoleOutput::toggleFunctionKeyLine() { screen_->toggleFunctionKeyLine(); }

void ConsoleOutput::flush() {
  // Standard output first: once the screen shows an operation, its bytes are out as well.
  // Writing to the console cannot fail: what a closed or full output refuses is lost.
  if (!redirected_bytes_.empty()) redirected_output_->write(redirected_bytes_);
  redirected_bytes_.clear();
  display_.show(screen_->image());
}

void ConsoleOutput::resume(std::optional<ScreenPosition> cursor) {
  display_.adopt(screen_->image());
  if (cursor) {
    setCursor({std::clamp(cursor->row, 1, screen_->bottomRow()),
               std::clamp(cursor->column, 1, screen_->width() + 1)});
  }
}

void ConsoleOutput::finish() {
  flush();
  // The shell goes on where the last line end left the cursor; a row left unfinished is ended.
  const ScreenPosition at = screen_->cursor();
  display_.finish(at.column == 1 ? at.row : at.row + 1);
}

void ConsoleOutput::place(std::size_t length) {
  const int column = consoleColumn();
  const auto room = static_cast<std::int64_t>(consoleWidth()) + 1 - column;
  if (column != 1 && static_cast<std::int64_t>(length) > room) outputLineEnd();
}

void ConsoleOutput::outputLineEnd() {
  if (redirected()) {
    redirected_bytes_ += "\r\n";
    redirected_column_ = 1;
  } else {
    screen_->lineEnd();
  }
}

void ConsoleOutput::writeByte(unsigned char byte) {
  if (redirected()) {
    writeRedirected(byte);
  } else {
    writeOnScreen(byte);
  }
}

void ConsoleOutput::writeRedirected(unsigned char byte) {
  if (byte == '\r' || byte == '\n') {
    outputLineEnd();
    return;
  }
  redirected_bytes_ += static_cast<char>(byte);
  redirected_column_ = byte == '\t' ? nextTabColumn(redirected_column_) : redirected_column_ + 1;
}

void ConsoleOutput::writeOnScreen(unsigned char byte) {
  ScreenModel& screen = *screen_;
  const ScreenPosition at = screen.cursor();
  const int width = screen.width();
  const int bottom = screen.bottomRow();
  // Column W + 1 is shown in column W, and the moves start from there.
  const int column = std::min(at.column, width);
  switch (byte) {
    case 0x07: screen.beep(); break;
    case 0x09: do { screen.putGlyph(' ');
      } while (!endsTab(screen.cursor().column, width));
      break;
    case 0x0A:
    case 0x0D: screen.lineEnd(); break;
    case 0x0B: screen.setCursor({1, 1}); break;
    case 0x0C: screen.clearWindow(); break;
    case 0x1C:
      if (column < width) {
        screen.setCursor({at.row, column + 1});
      } else if (at.row < bottom) {
        screen.setCursor({at.row + 1, 1});
      }
      break;
    case 0x1D:
      if (column > 1) {
        screen.setCursor({at.row, column - 1});
      } else if (at.row > 1) {
        screen.setCursor({at.row - 1, width});
      }
      break;
    case 0x1E:
      if (at.row > 1) screen.setCursor({at.row - 1, at.column});
      break;
    case 0x1F:
      if (at.row < bottom) screen.setCursor({at.row + 1, at.column});
      break;
    default: screen.putGlyph(byte); break;
  }
}

}  // namespace klarwort
