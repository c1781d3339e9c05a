#pragma once

#include <string_view>

#include "runtime/text_value.h"

namespace klarwort {

/// The prompt and the key wait, as the dialogue uses them.
class ConsoleInput {
 public:
  virtual ~ConsoleInput() = default;
  /// One line typed at the prompt; raises 14, or 62 at the end of redirected input; throws
  /// BreakExit for Ctrl+C and Ctrl+Break.
  virtual TextValue promptInput(std::string_view prompt) = 0;
  virtual void waitForKey() = 0;
};

/// The trap steps of the restart point and what the traps must know about the end of the run.
class TrapSteps {
 public:
  virtual ~TrapSteps() = default;
  /// armKeyTrap(F3, armConsoleKey).
  virtual void armRestartKey() = 0;
  /// enableKeyTrap(F3).
  virtual void enableRestartKey() = 0;
  /// From now on no trap is dispatched: the error exit runs.
  virtual void errorExitBegins() = 0;
  /// From now on no trap is dispatched: the program has begun to end.
  virtual void endBegins() = 0;
};

/// What the end of the program gives back to the system, below the dialogue.
class ProgramRelease {
 public:
  virtual ~ProgramRelease() = default;
  /// The pause of the break exit when both standard streams are the console: a line end and
  /// "Beliebige Taste zum Fortsetzen drücken", a brief pause, the keyboard buffer emptied, one key
  /// waited for without echo, a line end. Does nothing when either stream is redirected.
  virtual void breakPause() = 0;
  /// Gives back the keyboard hook and the terminal.
  virtual void release() = 0;
};

}  // namespace klarwort
