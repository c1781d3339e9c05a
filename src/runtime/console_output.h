// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen_position.h"
#include "runtime/text_value.h"

namespace klarwort {

class ByteSink;
class Display;
class ScreenModel;

enum class CursorShape { kUnderline, kBlock };

/// The console's output: the screen of W x R cells with its text window (rows 1 to R - 1) and the
/// function-key line (row R), or standard output when that is not the terminal.
class ConsoleOutput {
 public:
  /// The screen is shown on `display` and has its size. With a `redirected_output` (standard
  /// output when it is not the terminal), the print operations, `writeBytes` and `lineEnd` write
  /// bytes there instead, and only the echo reaches the screen; without one everything goes to the
  /// screen.
  explicit ConsoleOutput(Display& display, ByteSink* redirected_output = nullptr);
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // The program's operations. Each is sent to the terminal in one write.
  void printText(const TextValue& text) { printText(text.view()); }
  void printLine(const TextValue& text) { printLine(text.view()); }
  /// The same for the program's fixed texts, which live in the program, not in the text store.
  void printText(std::string_view text);
  void printLine(std::string_view text);
  void printCount(std::int64_t n);
  void clearScreen();
  int consoleColumn() const;
  int consoleWidth() const;

  // Lower-level writing for the prompt, the directory listing and the shell hand-over.
  /// Bytes one by one without the placement rule; control bytes act.
  void writeBytes(std::string_view bytes);
  void lineEnd();
  /// The prompt's echo: every byte as its glyph, wrapping and scrolling, on the screen only.
  void echoGlyphs(std::string_view bytes);
  /// The cursor on the screen (also while standard output is redirected).
  ScreenPosition cursor() const;
  /// Row 1 to R - 1, column 1 to W + 1; another place is a fault of the caller (std::out_of_range).
  void setCursor(ScreenPosition position);
  /// How often the text window has scrolled so far, so the prompt can follow its line upwards.
  std::uint64_t scrolls() const;
  void setCursorShape(CursorShape shape);
  void beep();
  void toggleFunctionKeyLine();
  /// Sends what has changed since the last flush in one write.
  void flush();

  /// The line end after a typed line: to standard output when it is redirected, and on the screen.
  void typedLineEnd();
  /// After another program has written to the terminal: what it shows stays, and writing goes on
  /// at `cursor` when it is known (a row below the text window counts as its bottom row).
  void resume(std::optional<ScreenPosition> cursor);
  /// The program ends: flushes and puts the terminal's cursor where the screen's cursor is, in
  /// column 1 of the row below when it stands inside a row.
  void finish();

  /// The screen itself, as the displays show it after the next flush.
  const ScreenModel& screen() const { return *screen_; }
  bool redirected() const { return redirected_output_ != nullptr; }

 private:
  void place(std::size_t length);
  void writeByte(unsigned char byte);
  void writeRedirected(unsigned char byte);
  void writeOnScreen(unsigned char byte);
  void outputLineEnd();

  Display& display_;
  std::unique_ptr<ScreenModel> screen_;
  ByteSink* redirected_output_;
  std::string redirected_bytes_;
  int redirected_column_ = 1;
};

}  // namespace klarwort
