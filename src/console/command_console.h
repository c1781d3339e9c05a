// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "platform/clock.h"
#include "runtime/keyboard_hook.h"
#include "runtime/program_state.h"
#include "runtime/prompt.h"
#include "steps/step_boundary.h"

namespace klarwort {

class ConsoleOutput;

/// What the console's commands work with.
struct CommandConsoleParts {
  ProgramState& state;
  StepBoundary& boundary;
  ConsoleOutput& console;
  Prompt& prompt;
  KeyboardHook& hook;
  Clock& clock;
  /// The listing for "dir" and the command shell for "shell" and "dos".
  std::function<void()> list_directory;
  std::function<void()> run_shell;
};

/// The F2 handler: asks for one command word, answers it, and jumps to the restart point.
[[noreturn]] void commandConsole(CommandConsoleParts& parts);

}  // namespace klarwort
