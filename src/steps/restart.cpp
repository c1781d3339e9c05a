// SPDX-License-Identifier: MIT
#include "steps/restart.h"

namespace klarwort {

// Arms and enables the F2 trap; a remembered press can be dispatched at the last boundary, before
// the throw.
void armConsoleKey(KeyTraps& traps, StepBoundary& boundary, const TrapHandler& command_console) {
  boundary("console-key.arm");
  traps.armKeyTrap(Key::kF2, command_console);
  boundary("console-key.enable");
  traps.enableKeyTrap(Key::kF2);
  boundary("console-key.restart");
  throw Restart{};
}

}  // namespace klarwort
