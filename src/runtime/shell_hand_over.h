// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "runtime/console_output.h"

namespace klarwort {

/// What the platform gives up while a command interpreter has the terminal, and takes back after,
/// one step each, in the order the shell calls them.
class ShellHandOver {
 public:
  virtual ~ShellHandOver() = default;

  // Giving up.
  /// Puts the terminal back into the user's modes, with the keyboard protocol off and the cursor
  /// shown in its normal shape where the console has put it.
  virtual void releaseTerminal() = 0;
  /// Stops the reader thread, so that every key reaches the interpreter.
  virtual void stopKeyboard() = 0;

  // Taking back.
  /// Starts the reader thread again.
  virtual void startKeyboard() = 0;
  /// Notes the user's terminal modes as they are now (for the next hand-over and for the end),
  /// makes the terminal raw again with the program's cursor state, and returns where the terminal
  /// says its cursor is; none when it does not answer.
  virtual std::optional<ScreenPosition> retakeTerminal() = 0;
};

}  // namespace klarwort
