// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "platform/clock.h"
#include "runtime/keyboard_buffer.h"
#include "runtime/keyboard_hook.h"
#include "runtime/platform_release.h"
#include "runtime/program_state.h"
#include "runtime/prompt.h"
#include "steps/key_traps.h"
#include "steps/step_boundary.h"

namespace klarwort {

class ConsoleOutput;
class TextFiles;
class TunePlayer;

/// Everything the conversion dialogue works with.
struct DialogueParts {
  ProgramState& state;
  StepBoundary& boundary;
  KeyTraps& traps;
  /// The F3 trap's handler, armed at the restart point.
  TrapHandler restart_key;
  ConsoleOutput& console;
  Prompt& prompt;
  /// The key waits, the break exit's among them.
  KeyboardHook& hook;
  /// Emptied by the break exit before its key wait.
  KeyboardBuffer& buffer;
  /// The break exit's brief pause.
  Clock& clock;
  /// Both standard streams are the console: only then does the break exit pause for a key.
  bool interactive;
  TextFiles& files;
  TunePlayer& tune;
  /// Given back at the end, before the exit status is returned.
  PlatformRelease& release;
};

/// Exit statuses of the three ways the program ends.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitBreak = 130;

/// The command line as the program keeps it: leading blanks dropped, the tail up to a CR or NUL,
/// a to z made upper case.
TextValue commandLineFrom(std::string_view tail);

/// Runs the program from its start to its end and returns the exit status: the command line once,
/// then the dialogue from the restart point, as often as the function-key traps send it back there.
int runConversion(DialogueParts& parts, std::string_view command_tail);

}  // namespace klarwort
