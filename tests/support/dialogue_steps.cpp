// SPDX-License-Identifier: MIT
#include "support/dialogue_steps.h"

#include <gtest/gtest.h>

namespace klarwort::testing {

namespace {
// Walks the program's dialogue on a pseudo-terminal by sending keys and then waiting for the rows
// they should produce. Each wait must succeed before the next key goes out, so no key reaches a
// screen that is not ready for it.
const auto kF2 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(2));
const auto kF3 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(3));
}  // namespace

bool waitForInputPrompt(PtyTerminal& term, const std::string& line) {
  return term.waitFor([&] {
    return term.rowText(2) == "KLARWORT  Version 1.0" && term.rowText(7) == ">" + line &&
           term.rowText(9).empty();
  });
}

void endWithEmptyName(PtyTerminal& term) {
  term.send("\r");
  // This wait also collects the exit status, without which exitStatus would throw.
  ASSERT_TRUE(term.waitForExit()) << term.screenText();
  EXPECT_EQ(term.exitStatus(), 1);
  EXPECT_TRUE(PtyTerminal::sameModes(term.modes(), term.initialModes()));
}

void openConsole(PtyTerminal& term) {
  term.send("x");
  ASSERT_TRUE(waitForInputPrompt(term, " x")) << term.screenText();
  term.sendKey(kF3);
  term.send("\r");
  ASSERT_TRUE(waitForInputPrompt(term)) << term.screenText();
  term.sendKey(kF2);
  term.send("\r");
  ASSERT_TRUE(term.waitFor([&] { return term.rowText(9) == kConsoleTitle; })) << term.screenText();
}

}  // namespace klarwort::testing
