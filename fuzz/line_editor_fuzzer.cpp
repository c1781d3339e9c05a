// SPDX-License-Identifier: MIT
// The prompt's line editor driven by arbitrary key events.
//
// Input: four bytes per key: the key, its modifiers and release flag, the byte it yields (or
// none), and whether the screen catches up after it. Checked: the line never grows beyond 255
// bytes and the edit position stays within it; the mode is one of the two; and a screen row
// that applies every redraw the editor hands out always shows exactly the line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/line_editor.h"

namespace {

using klarwort::Key;
using klarwort::KeyEvent;
using klarwort::LineEditor;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "line editor: %s\n", what);
  std::abort();
}

KeyEvent keyFrom(const std::uint8_t* bytes) {
  KeyEvent event;
  event.key = static_cast<Key>(bytes[0] % (static_cast<int>(Key::kOther) + 1));
  event.modifiers = bytes[1] & 0x07;
  event.release = (bytes[1] & 0x08) != 0;
  if (bytes[1] & 0x10) event.byte = bytes[2];
  if (bytes[1] & 0x20) event.alt_character = static_cast<char>('a' + bytes[2] % 26);
  return event;
}

// What the screen shows of the line after a redraw: the part before `from` stays, the line from
// there is written, and the freed positions behind it are blanked.
void applyRedraw(std::string& shown, const std::string& line, const klarwort::Redraw& redraw) {
  if (redraw.from > line.size() || redraw.from > shown.size())
    fail("a redraw from beyond the line");
  if (shown.size() > line.size() + redraw.freed) fail("a shorter line leaves old bytes shown");
  shown = shown.substr(0, redraw.from) + line.substr(redraw.from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LineEditor editor;
  std::string shown;
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    editor.press(keyFrom(data + at));
    const std::string line(editor.line());
    if (line.size() > LineEditor::kMaxLength) fail("the line is longer than 255 bytes");
    if (editor.position() > line.size()) fail("the edit position is beyond the line");
    if (editor.mode() != klarwort::EditMode::kOverwrite &&
        editor.mode() != klarwort::EditMode::kInsert) {
      fail("a mode of no known kind");
    }
    if ((data[at + 3] & 0x03) == 0) continue;  // the prompt may take several keys per redraw
    if (const auto redraw = editor.takeRedraw()) applyRedraw(shown, line, *redraw);
    if (shown != line) fail("the screen does not show the line after the redraw");
  }
  return 0;
}
