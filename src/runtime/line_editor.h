// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_event.h"

namespace klarwort {

enum class EditMode { kOverwrite, kInsert };

/// What a key asks of the prompt beyond editing the line.
enum class EditAction {
  kNone,
  kEnter,               ///< the line is complete
  kToggleFunctionKeys,  ///< Ctrl+T: the function-key line on or off
  kCtrlC,               ///< the edit position has gone to the end; the prompt breaks off
};

/// What one key did apart from the line itself.
struct KeyOutcome {
  EditAction action = EditAction::kNone;
  int beeps = 0;
  friend bool operator==(const KeyOutcome&, const KeyOutcome&) = default;
};

/// The part of the line to draw again since the last redraw: the line from `from` to its end, then
/// `freed` blanks over the positions that the line no longer covers.
struct Redraw {
  std::size_t from = 0;
  std::size_t freed = 0;
  friend bool operator==(const Redraw&, const Redraw&) = default;
};

/// The prompt's line editor: the line of up to 255 bytes, the edit position and the mode, driven by
/// key events. It draws nothing; it records what the drawing has to catch up with.
class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  /// Applies one key.
  KeyOutcome press(const KeyEvent& event);

  std::string_view line() const { return line_; }
  /// 0 (before the first byte) to the line's length.
  std::size_t position() const { return position_; }
  EditMode mode() const { return mode_; }

  /// What changed on the screen's side since the last call; none when only the position or the
  /// mode changed.
  std::optional<Redraw> takeRedraw();

 private:
  /// Enters one byte at the edit position; false (and nothing changes) when the line is full.
  bool enter(unsigned char byte);
  void erase(std::size_t from, std::size_t count);
  void changedFrom(std::size_t index);

  std::string line_;
  std::size_t position_ = 0;
  EditMode mode_ = EditMode::kOverwrite;
  std::optional<std::size_t> changed_from_;
  std::size_t drawn_length_ = 0;
};

}  // namespace klarwort
