#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text_value.h"

namespace klarwort {

enum class CursorShape { kUnderline, kBlock };

/// A place on the screen: row 1 to R, column 1 to W + 1 (W + 1: the last column was just written).
struct ScreenPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

/// The console's output: the screen of W x R cells with its text window (rows 1 to R - 1) and the
/// function-key line (row R), or standard output when that is not the terminal.
class ConsoleOutput {
 public:
  // The program's operations. Each is sent to the terminal in one write.
  void printText(const TextValue& text);
  void printLine(const TextValue& text);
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
  /// A line end on the screen only.
  void echoLineEnd();
  ScreenPosition cursor() const;
  void setCursor(ScreenPosition position);
  /// How often the text window has scrolled so far, so the prompt can follow its line upwards.
  std::uint64_t scrolls() const;
  void setCursorShape(CursorShape shape);
  void beep();
  void toggleFunctionKeyLine();
  /// Sends what has changed since the last flush in one write.
  void flush();
};

}  // namespace klarwort
