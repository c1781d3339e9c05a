// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/screen_model.h"
#include "support/pty_terminal.h"

namespace klarwort::testing {

/// Empty when the terminal shows what the program's screen model says, clipped to the terminal
/// and blank beyond the model, with the cursor (clipped as well) and its shape; otherwise the
/// first difference, for a failure message.
std::string screenDifference(const PtyTerminal& term, const ScreenModel& model);
/// The same for the cells alone.
std::string cellDifference(const PtyTerminal& term, const ScreenModel& model);
/// Waits until the terminal shows `model` (clipped to the terminal); a failure names the first
/// difference and the screen.
::testing::AssertionResult showsModel(PtyTerminal& term, const ScreenModel& model);

}  // namespace klarwort::testing
