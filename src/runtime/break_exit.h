// SPDX-License-Identifier: MIT
#pragma once

namespace klarwort {

/// The break exit of a prompt (Ctrl+C or Ctrl+Break): thrown by `promptInput` once "*Break*" is on
/// the screen, caught only where the program ends. It is no run-time error, so the error trap never
/// sees it.
struct BreakExit {};

}  // namespace klarwort
