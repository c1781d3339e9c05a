// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "support/pty_terminal.h"

namespace klarwort::testing {

/// The console's title row, shown above its prompt.
inline constexpr std::string_view kConsoleTitle = "Internes Kommando:";

/// Until the dialogue's first screen shows `line` typed at its prompt (" x" for "> x"), and
/// nothing below.
bool waitForInputPrompt(PtyTerminal& term, const std::string& line = "");

/// At the input prompt: an empty name ends the program with the error exit, and the terminal's
/// modes are the user's again. Failures are reported through gtest.
void endWithEmptyName(PtyTerminal& term);

/// From the first prompt: F3 and Enter restart with F2 live, F2 and Enter open the console. A
/// letter first, so that the restart shows: F2 typed before it would still be an ordinary key.
/// Failures are reported through gtest.
void openConsole(PtyTerminal& term);

}  // namespace klarwort::testing
