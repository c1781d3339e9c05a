// SPDX-License-Identifier: MIT
// st outside keypad-transmit mode sends editing sequences for Delete, Insert, End and Ctrl+End:
// they edit the prompt line as those keys do everywhere else.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::PtyTerminal;
using testing::TempDir;

TEST(StKeys, DeleteInsertAndCtrlEndEditThePromptLine) {
  TempDir dir;
  PtyTerminal term(25, 80);
  term.start(KLARWORT_BINARY_DIR "/klarwort", {}, PtyTerminal::defaultEnvironment(),
             dir.path().string());
  ASSERT_TRUE(term.waitFor([&] { return term.rowText(7) == ">"; })) << term.screenText();
  const auto line = [&](const std::string& text) {
    return term.waitFor([&] { return term.rowText(7) == "> " + text; });
  };
  term.send("abcd\x1b[H\x1b[P");  // Home, Delete
  ASSERT_TRUE(line("bcd")) << term.screenText();
  term.send("\x1b[4hx");  // Insert, then a letter goes in before the rest
  ASSERT_TRUE(line("xbcd")) << term.screenText();
  term.send("\x1b[J");  // Ctrl+End deletes to the end of the line
  ASSERT_TRUE(line("x")) << term.screenText();
  term.send("\x1b[H\x1b[4~y");  // Home, End
  ASSERT_TRUE(line("xy")) << term.screenText();
}

}  // namespace
}  // namespace klarwort
