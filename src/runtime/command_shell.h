// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform/program_start.h"
#include "runtime/console_output.h"
#include "runtime/shell_hand_over.h"

namespace klarwort {

/// The interpreter to start: the rest of the first environment entry that begins with exactly
/// "COMSPEC=", else the value of SHELL, else "/bin/sh". `environment` ends with a null entry.
std::string interpreterPath(char** environment);

/// Hands the terminal to the interpreter named by the process's environment and takes it back when
/// the interpreter ends: the console goes on where the interpreter left the cursor. Returns 0 when
/// the interpreter ran, else the number of the error its failed start raises: 5 when it cannot be
/// started, 7 for too little memory. The caller raises it once it has taken back its own part.
[[nodiscard]] int runShell(ConsoleOutput& console, ShellHandOver& hand_over,
                           ProgramStart& programs);

}  // namespace klarwort
