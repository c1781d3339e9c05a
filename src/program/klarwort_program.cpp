// SPDX-License-Identifier: MIT
#include "program/klarwort_program.h"

#include "console/command_console.h"
#include "conversion/tune_player.h"
#include "platform/run_time_error.h"
#include "runtime/command_shell.h"
#include "runtime/directory_listing.h"
#include "steps/restart.h"

namespace klarwort {

KlarwortProgram::KlarwortProgram(ProgramPlatform& platform)
    : platform_(platform),
      traps_(boundary_),
      // A change of the terminal's size during a key wait redraws the screen, and the wait goes on.
      hook_(platform.buffer, platform.break_note, traps_, platform.keyboard,
            [&console = platform.console] { console.flush(); }),
      prompt_(platform.console, platform.keys, platform.buffer, platform.break_note, traps_,
              platform.echo) {}

int KlarwortProgram::run(std::string_view command_tail) {
  DialogueParts parts{
      .state = state_,
      .boundary = boundary_,
      .traps = traps_,
      .restart_key = [this] { armConsoleKey(traps_, boundary_, [this] { openCommandConsole(); }); },
      .console = platform_.console,
      .prompt = prompt_,
      .hook = hook_,
      .buffer = platform_.buffer,
      .clock = platform_.clock,
      .interactive = platform_.interactive,
      .files = files_,
      .tune = platform_.tune,
      .release = platform_.release,
  };
  return runConversion(parts, command_tail);
}

void KlarwortProgram::openCommandConsole() {
  CommandConsoleParts parts{
      .state = state_,
      .boundary = boundary_,
      .console = platform_.console,
      .prompt = prompt_,
      .hook = hook_,
      .clock = platform_.clock,
      .list_directory = [this] { listDirectory(platform_.console); },
      .run_shell = [this] { handOverToShell(); },
  };
  commandConsole(parts);
}

void KlarwortProgram::handOverToShell() {
  // The tune falls silent before the interpreter has the terminal and gets a new, empty queue once
  // the terminal is back, whether the interpreter started or not; no room for that queue (7) is
  // raised before a failed start.
  platform_.tune.stopTune();
  const int start_error = runShell(platform_.console, platform_.hand_over, platform_.programs);
  platform_.tune.resetTuneQueue();
  if (start_error != 0) throw RunTimeError(start_error);
}

}  // namespace klarwort
