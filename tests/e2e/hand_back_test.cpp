// SPDX-License-Identifier: MIT
// Where the shell gets the cursor when the program ends, for every way out, on a pseudo-terminal
// read back through libvterm; at every wait on the way the terminal must show the program's own
// screen.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/mirrored_run.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"
#include "support/user_steps.h"

namespace klarwort {
namespace {

using namespace klarwort::testing;

// Plays one scripted scenario per table row against the real program and checks where the cursor
// rests afterwards. Each pass gets its own directory, mirrored run and terminal, so nothing
// carries over between the ways out. The row is checked twice, on the terminal and on the screen
// at the end of the mirrored run.
const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";
const std::string kPage =
    "<html>\r\n<head><title>Seite</title></head>\r\n<body>\r\n"
    "<p>Ein <b>kurzer</b> Absatz.</p>\r\n</body>\r\n</html>\r\n";

struct WayOut {
  std::string name;
  Scenario scenario;
  // Empty leaves COMSPEC out of the extra settings passed to the default environment.
  std::string comspec;  // the command interpreter, when the run hands over to one
  int row;
  int column;
};

TEST(HandBack, TheShellGetsTheCursorWhereTheLastLineEndLeftIt) {
  // Every way out expects column 1, because a line end returns the cursor to the left edge. An F3
  // restart or a shell hand-over before both names still ends on row 21, like the plain run, so
  // the rows count afresh from the restart.
  const std::vector<WayOut> ways = {
      {"normal end after both prompts", {{}, bothNames()}, "", 21, 1},
      {"normal end with the command-line shortcut", {{"seite.htm"}, {atKeyWait(" ")}}, "", 14, 1},
      {"error exit from the first prompt", {{}, {atPrompt("fehlt.htm\r")}}, "", 11, 1},
      {"error exit from the second prompt",
       {{}, {atPrompt("seite.htm\r"), atPrompt("nirgends/text.txt\r")}},
       "",
       20,
       1},
      {"error exit from the console",
       {{}, intoTheConsole() + std::vector<UserStep>{atPrompt("dos\r")}, ENOENT},
       "/nicht/da",
       17,
       1},
      {"error exit after the window has scrolled",
       {{}, std::vector<UserStep>(7, atPrompt("a,b\r")) + std::vector<UserStep>{atPrompt("\r")}},
       "",
       24,
       1},
      {"break exit from the first prompt", {{}, {atPrompt("abc\x03"), atKeyWait("x")}}, "", 9, 1},
      {"normal end after a shell hand-over",
       {{},
        intoTheConsole() +
            std::vector<UserStep>{atPrompt("dos\r"),
                                  functionKey(Key::kF3, UserStep::At::kKeyWait)} +
            bothNames()},
       "/bin/true",
       21,
       1},
      {"normal end after an F3 restart",
       {{},
        std::vector<UserStep>{atPrompt("x"), functionKey(Key::kF3, UserStep::At::kPrompt, "\r")} +
            bothNames()},
       "",
       21,
       1},
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    dir.write("seite.htm", kPage);
    // On a case-sensitive file system these are two files, so the page exists under either
    // spelling.
    dir.write("SEITE.HTM", kPage);
    const MirroredRun run(way.scenario, dir.path());
    const std::vector<std::string> environment =
        way.comspec.empty() ? PtyTerminal::defaultEnvironment()
                            : PtyTerminal::defaultEnvironment({"COMSPEC=" + way.comspec});
    PtyTerminal term(25, 80);
    run.play(term, kProgram, environment);
    EXPECT_EQ(term.cursorRow(), way.row) << term.screenText();
    EXPECT_EQ(term.cursorColumn(), way.column);
    // Catches a program whose idea of the cursor row has drifted from the terminal's.
    EXPECT_EQ(run.end().cursor().row, way.row) << "the program's own last line end";
    // Error and break exits must restore the terminal modes just as a normal end does.
    EXPECT_TRUE(PtyTerminal::sameModes(term.modes(), term.initialModes()));
  }
}

}  // namespace
}  // namespace klarwort
