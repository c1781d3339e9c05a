// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "runtime/console_output.h"
#include "runtime/key_input.h"
#include "runtime/keyboard_buffer.h"
#include "runtime/line_editor.h"
#include "runtime/text_value.h"
#include "steps/trapped_keys.h"

namespace klarwort {

/// Whether the typed line is shown as it is edited. It is not when standard input and standard
/// output are both redirected.
enum class Echo { kOn, kOff };

/// The prompt: reads one line typed at a prompt and turns it into one text value.
class Prompt {
 public:
  /// Keys that are already waiting are entered this many at a time, with one redraw each.
  static constexpr std::size_t kBatch = 16;

  Prompt(ConsoleOutput& console, KeyInput& input, KeyboardBuffer& keyboard_buffer,
         BreakNote& break_note, TrappedKeys& traps, Echo echo = Echo::kOn)
      : console_(console),
        input_(input),
        keyboard_buffer_(keyboard_buffer),
        break_note_(break_note),
        traps_(traps),
        echo_(echo) {}

  /// Writes the prompt, edits a line until Enter and returns its value, asking again while the
  /// value is refused. Raises 14 without room for the value and 62 at the end of a redirected
  /// input; throws BreakExit after Ctrl+C or Ctrl+Break.
  TextValue promptInput(std::string_view prompt);

 private:
  class LineView;

  /// Edits one line to its Enter.
  std::string editLine();
  [[noreturn]] void breakOff(LineEditor& editor, LineView& view);

  ConsoleOutput& console_;
  KeyInput& input_;
  KeyboardBuffer& keyboard_buffer_;
  BreakNote& break_note_;
  TrappedKeys& traps_;
  const Echo echo_;
};

}  // namespace klarwort
