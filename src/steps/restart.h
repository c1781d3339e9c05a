// SPDX-License-Identifier: MIT
#pragma once

#include "steps/key_traps.h"
#include "steps/step_boundary.h"

namespace klarwort {

/// The jump back to the restart point of the dialogue: thrown by a trap handler, caught only there.
/// It unwinds past whatever step was running without closing files or resetting values.
struct Restart {};

/// The F3 trap's handler: arms the F2 trap with `commandConsole`, enables it and jumps to the
/// restart point (throws `Restart`). Every step is preceded by a step boundary, so a press of F2
/// remembered after an earlier console is dispatched by the check after the enable: the console
/// then runs at once, in place of the jump.
[[noreturn]] void armConsoleKey(KeyTraps& traps, StepBoundary& boundary,
                                const TrapHandler& command_console);

}  // namespace klarwort
