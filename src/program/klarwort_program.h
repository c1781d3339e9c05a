// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "conversion/dialogue.h"
#include "platform/clock.h"
#include "platform/program_start.h"
#include "runtime/console_output.h"
#include "runtime/keyboard_buffer.h"
#include "runtime/keyboard_hook.h"
#include "runtime/platform_release.h"
#include "runtime/program_state.h"
#include "runtime/prompt.h"
#include "runtime/shell_hand_over.h"
#include "runtime/text_files.h"
#include "steps/key_traps.h"
#include "steps/step_boundary.h"

namespace klarwort {

class TunePlayer;

/// What the program runs on: the real terminal, speaker and clock, or their virtual twins.
struct ProgramPlatform {
  ConsoleOutput& console;
  /// The prompt's keys: the keyboard buffer, or a redirected standard input.
  KeyInput& keys;
  KeyboardBuffer& buffer;
  BreakNote& break_note;
  Keyboard keyboard;
  Echo echo;
  /// True when standard input and standard output are both the console.
  bool interactive;
  TunePlayer& tune;
  Clock& clock;
  ProgramStart& programs;
  ShellHandOver& hand_over;
  PlatformRelease& release;
};

/// The whole program over a platform: the dialogue, its traps and the command console.
class KlarwortProgram final {
 public:
  explicit KlarwortProgram(ProgramPlatform& platform);

  /// Where the reader thread delivers the keys.
  KeyboardHook& keyboardHook() { return hook_; }
  KeyTraps& traps() { return traps_; }
  const ProgramState& state() const { return state_; }

  /// Runs the program with its command-line tail and returns the exit status.
  int run(std::string_view command_tail);

 private:
  [[noreturn]] void openCommandConsole();
  /// The console's shell: the terminal goes to the interpreter and comes back, with the tune
  /// stopped before and its queue set up anew after.
  void handOverToShell();

  ProgramPlatform& platform_;
  ProgramState state_;
  StepBoundary boundary_;
  KeyTraps traps_;
  KeyboardHook hook_;
  Prompt prompt_;
  TextFiles files_;
};

}  // namespace klarwort
