// SPDX-License-Identifier: MIT
#include "runtime/prompt.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/run_time_error.h"
#include "runtime/break_exit.h"
#include "runtime/prompt_value.h"

namespace klarwort {

/// The prompt line on the screen: it starts where the prompt left the cursor, wraps at the
/// screen's width and moves up with the text window when that scrolls.
class Prompt::LineView {
 public:
  LineView(ConsoleOutput& console, bool shown)
      : console_(console),
        shown_(shown),
        width_(console.consoleWidth()),
        start_(console.cursor()),
        scrolls_(console.scrolls()) {
    if (shown_) console_.setCursorShape(CursorShape::kUnderline);
  }

  /// Catches the screen up with the editor: the changed part of the line, blanks over freed
  /// positions, the cursor shape and the cursor at the edit position.
  void update(LineEditor& editor) {
    const std::optional<Redraw> redraw = editor.takeRedraw();
    if (!shown_) return;
    if (redraw) draw(editor.line(), *redraw);
    if (editor.mode() != shown_mode_) {
      shown_mode_ = editor.mode();
      console_.setCursorShape(shown_mode_ == EditMode::kInsert ? CursorShape::kBlock
                                                               : CursorShape::kUnderline);
    }
    placeCursor(editor.position());
  }

  void placeCursor(std::size_t index) {
    if (!shown_) return;
    ScreenPosition at = placeOf(index);
    if (at.row < 1) at = {1, 1};
    console_.setCursor(at);
  }

 private:
  void draw(std::string_view line, const Redraw& redraw) {
    follow();
    const std::size_t end = line.size() + redraw.freed;
    // Rows that scrolled off the top of the window are not drawn again.
    const std::size_t from = std::max(redraw.from, firstVisible());
    if (from >= end) return;
    console_.setCursor(placeOf(from));
    if (from < line.size()) console_.echoGlyphs(line.substr(from));
    const std::size_t blanks = end - std::max(from, line.size());
    if (blanks > 0) console_.echoGlyphs(std::string(blanks, ' '));
    follow();
  }

  void follow() {
    const std::uint64_t now = console_.scrolls();
    start_.row -= static_cast<int>(now - scrolls_);
    scrolls_ = now;
  }

  /// The first line position to take from the prompt's own start: a prompt that filled its row
  /// leaves the cursor behind the last column, and the line begins on the next row.
  ScreenPosition firstCell() const {
    return start_.column > width_ ? ScreenPosition{start_.row + 1, 1} : start_;
  }

  ScreenPosition cellOf(std::size_t index) const {
    const ScreenPosition first = firstCell();
    const std::size_t linear = static_cast<std::size_t>(first.column - 1) + index;
    return {first.row + static_cast<int>(linear / static_cast<std::size_t>(width_)),
            static_cast<int>(linear % static_cast<std::size_t>(width_)) + 1};
  }

  std::size_t firstVisible() const {
    const ScreenPosition first = firstCell();
    if (first.row >= 1) return 0;
    return static_cast<std::size_t>(1 - first.row) * static_cast<std::size_t>(width_) -
           static_cast<std::size_t>(first.column - 1);
  }

  /// Where the cursor goes to write or stand at a line position: behind the byte before it, so
  /// that the console wraps (and scrolls) only when a byte is written there.
  ScreenPosition placeOf(std::size_t index) const {
    if (index == 0 && start_.row >= 1) return start_;
    if (index > 0) {
      const ScreenPosition before = cellOf(index - 1);
      if (before.row >= 1) return {before.row, before.column + 1};
    }
    return cellOf(index);
  }

  ConsoleOutput& console_;
  const bool shown_;
  const int width_;
  ScreenPosition start_;
  std::uint64_t scrolls_;
  EditMode shown_mode_ = EditMode::kOverwrite;
};

TextValue Prompt::promptInput(std::string_view prompt) {
  for (;;) {
    console_.writeBytes(prompt);
    const std::string line = editLine();
    console_.typedLineEnd();
    if (const std::optional<std::string_view> value = promptValue(line)) {
      console_.flush();
      return TextValue(*value);
    }
    console_.lineEnd();
    console_.writeBytes("Korrigieren Sie die Eingabe");
    console_.lineEnd();
  }
}

std::string Prompt::editLine() {
  LineEditor editor;
  LineView view(console_, echo_ == Echo::kOn);
  // The prompt (and a refusal before it) still has to reach the screen before the first wait.
  bool unflushed = true;
  for (;;) {
    std::vector<KeyEvent> batch = input_.takeWaiting(kBatch);
    if (batch.empty()) {
      if (unflushed) console_.flush();
      unflushed = false;
      traps_.pollKeyPresses();
      if (break_note_.take()) breakOff(editor, view);
      input_.awaitKey();
      continue;
    }

    EditAction ending = EditAction::kNone;
    std::size_t used = 0;
    while (used < batch.size() && ending == EditAction::kNone) {
      const KeyOutcome outcome = editor.press(batch[used++]);
      for (int beep = 0; beep < outcome.beeps; ++beep) console_.beep();
      if (outcome.action == EditAction::kToggleFunctionKeys) {
        console_.toggleFunctionKeyLine();
      } else {
        ending = outcome.action;
      }
    }
    // Keys behind the Enter belong to whatever reads the keyboard next.
    input_.putBack(std::span<const KeyEvent>(batch).subspan(used));
    view.update(editor);

    switch (ending) {
      case EditAction::kEnter:
        // The line end goes behind the whole line, so that a wrapped line keeps its last row.
        view.placeCursor(editor.line().size());
        return std::string(editor.line());
      case EditAction::kCtrlC: breakOff(editor, view);
      case EditAction::kNone:
      case EditAction::kToggleFunctionKeys:
        // One write per batch: the redraw of the keys that were waiting together.
        console_.flush();
        unflushed = false;
        break;
    }
  }
}

void Prompt::breakOff(LineEditor& editor, LineView& view) {
  view.update(editor);
  keyboard_buffer_.clear();
  console_.writeBytes("*Break*");
  console_.flush();
  throw BreakExit{};
}

}  // namespace klarwort
