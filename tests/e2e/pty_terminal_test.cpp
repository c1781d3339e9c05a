// SPDX-License-Identifier: MIT
#include "support/pty_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace klarwort::testing {
namespace {

// Runs short shell commands on a pseudo-terminal and compares what the helper read from the screen
// with what the commands are known to print. One case covers output, bell, cursor and exit status,
// and a second covers input, including the terminal's own replies. The last builds environments
// without starting anything. Where a program keeps running, the tests wait for a screen state
// before they type or kill.
TEST(PtyTerminal, ShowsOutputAndReportsTheEnd) {
  PtyTerminal term(10, 40);
  // The octal bytes 303 244 are UTF-8 for U+00E4. It lands at row 3, column 5, so the size that
  // stty prints starts in column 6.
  term.start("/bin/sh", {"-c", "printf 'ab\\033[3;5H\\303\\244\\a\\033[?25l'; stty size; exit 3"});
  ASSERT_TRUE(term.waitForExit());
  EXPECT_EQ(term.exitStatus(), 3);
  EXPECT_EQ(term.terminatingSignal(), 0);
  EXPECT_EQ(term.rowText(1), "ab");
  EXPECT_EQ(term.cell(3, 5), U'\u00E4');
  EXPECT_EQ(term.rowText(3), "    \u00E410 40") << "the pty has the given size";
  EXPECT_EQ(term.bells(), 1);
  EXPECT_FALSE(term.cursorVisible());
  EXPECT_TRUE(PtyTerminal::sameModes(term.modes(), term.initialModes()));
}

// The first dd reads six bytes, the exact length of the report ESC [ 5 ; 7 R, and the second reads
// the two typed ones.
TEST(PtyTerminal, AnswersTerminalQueriesAndPassesInput) {
  PtyTerminal term;
  // The cursor report comes back as input, and so does what the test types.
  term.start("/bin/sh",
             {"-c",
              "stty raw -echo; printf '\\033[5;7H\\033[6n'; "
              "r=$(dd bs=1 count=6 2>/dev/null); l=$(dd bs=1 count=2 2>/dev/null); "
              "stty sane; printf '\\r\\n[%s][%s]' \"$(printf %s \"$r\" | tr -d '\\033')\" "
              "\"$l\"; exec cat"});
  // "ok" must arrive behind the report, because the first dd takes whatever six bytes come first.
  ASSERT_TRUE(term.waitFor([&] { return term.cursorRow() == 5 && term.cursorColumn() == 7; }));
  term.send("ok");
  ASSERT_TRUE(term.waitForText("[[5;7R][ok]")) << term.output();
  // exec has put cat in the shell's place under the same process id, so the signal ends the
  // process being watched.
  term.kill(SIGTERM);
  ASSERT_TRUE(term.waitForExit());
  EXPECT_EQ(term.terminatingSignal(), SIGTERM);
}

// The entries of `environment` that set `name`.
std::vector<std::string> entriesOf(const std::vector<std::string>& environment,
                                   const std::string& name) {
  std::vector<std::string> found;
  // The "=" in the prefix keeps out longer names that begin alike.
  std::copy_if(environment.begin(), environment.end(), std::back_inserter(found),
               [&](const std::string& entry) { return entry.starts_with(name + "="); });
  return found;
}

// The program takes the first entry of a name: an inherited one left beside an override would win.
TEST(PtyTerminal, DefaultEnvironmentPutsEachOverrideInPlaceOfTheInheritedEntry) {
  ASSERT_EQ(::setenv("KLARWORT_PTY_PROBE", "inherited", 1), 0);
  ASSERT_EQ(::setenv("KLARWORT_PTY_PROBE_LONGER", "kept", 1), 0);
  const auto plain = PtyTerminal::defaultEnvironment();
  const auto overridden =
      PtyTerminal::defaultEnvironment({"KLARWORT_PTY_PROBE=given", "TERM=vt100"});
  ::unsetenv("KLARWORT_PTY_PROBE");
  ::unsetenv("KLARWORT_PTY_PROBE_LONGER");

  EXPECT_EQ(entriesOf(plain, "TERM"), std::vector<std::string>{"TERM=xterm-256color"});
  EXPECT_EQ(entriesOf(plain, "KLARWORT_PTY_PROBE"),
            std::vector<std::string>{"KLARWORT_PTY_PROBE=inherited"});
  EXPECT_EQ(entriesOf(overridden, "KLARWORT_PTY_PROBE"),
            std::vector<std::string>{"KLARWORT_PTY_PROBE=given"});
  EXPECT_EQ(entriesOf(overridden, "TERM"), std::vector<std::string>{"TERM=vt100"});
  EXPECT_EQ(entriesOf(overridden, "KLARWORT_PTY_PROBE_LONGER"),
            std::vector<std::string>{"KLARWORT_PTY_PROBE_LONGER=kept"})
      << "a name that only begins like an overridden one stays";
  // Both overridden names are already in the plain list, so replacing them adds no entry.
  EXPECT_EQ(overridden.size(), plain.size());
}

}  // namespace
}  // namespace klarwort::testing
