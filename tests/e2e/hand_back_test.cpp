// Where the shell gets the cursor when the program ends, for every way out, on a pseudo-terminal
// read back through libvterm; at every wait on the way the terminal must show the program's own
// screen.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/key_script.h"
#include "support/mirrored_run.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::MirroredRun;
using testing::PtyTerminal;
using testing::Scenario;
using testing::TempDir;
using testing::UserStep;
using testing::typed;

const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";
const std::string kPage =
    "<html>\r\n<head><title>Seite</title></head>\r\n<body>\r\n"
    "<p>Ein <b>kurzer</b> Absatz.</p>\r\n</body>\r\n</html>\r\n";

UserStep prompt(const std::string& line) {
  return {UserStep::At::kPrompt, line, typed(line)};
}
UserStep keyWait(const std::string& bytes) { return {UserStep::At::kKeyWait, bytes, typed(bytes)}; }
// F3 as xterm sends it: trapped, so it ends a key wait and reaches no prompt.
UserStep f3At(UserStep::At at, const std::string& then = "") {
  UserStep step{at, "\x1bOR" + then, {testing::namedKey(Key::kF3)}};
  for (const KeyEvent& key : typed(then)) step.keys.push_back(key);
  return step;
}
UserStep f2AtPrompt() {
  UserStep step{UserStep::At::kPrompt, "\x1bOQ\r", {testing::namedKey(Key::kF2)}};
  step.keys.push_back(testing::byteKey('\r'));
  return step;
}

// From the first prompt into the command console: a letter (so the restart shows), F3 and Enter
// restart with F2 live, F2 and Enter open the console's prompt.
std::vector<UserStep> intoTheConsole() {
  return {prompt("x"), f3At(UserStep::At::kPrompt, "\r"), f2AtPrompt()};
}

std::vector<UserStep> operator+(std::vector<UserStep> a, const std::vector<UserStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<UserStep> kBothNames = {prompt("seite.htm\r"), prompt("text.txt\r"),
                                          keyWait(" ")};

struct WayOut {
  std::string name;
  Scenario scenario;
  std::string comspec;
  int row;
  int column;
};

TEST(HandBack, TheShellGetsTheCursorWhereTheLastLineEndLeftIt) {
  const std::vector<WayOut> ways = {
      {"normal end after both prompts", {{}, kBothNames}, "/bin/true", 21, 1},
      {"normal end with the command-line shortcut", {{"seite.htm"}, {keyWait(" ")}}, "", 14, 1},
      {"error exit from the first prompt", {{}, {prompt("fehlt.htm\r")}}, "", 11, 1},
      {"error exit from the second prompt",
       {{}, {prompt("seite.htm\r"), prompt("nirgends/text.txt\r")}},
       "",
       20,
       1},
      {"error exit from the console",
       {{}, intoTheConsole() + std::vector<UserStep>{prompt("dos\r")}, ENOENT},
       "/nicht/da",
       17,
       1},
      {"break exit from the first prompt",
       {{}, {prompt("abc\x03"), {UserStep::At::kKeyWait, "x", typed("x"), true}}},
       "",
       9,
       1},
      {"normal end after a shell hand-over",
       {{},
        intoTheConsole() + std::vector<UserStep>{prompt("dos\r"), f3At(UserStep::At::kKeyWait)} +
            kBothNames},
       "/bin/true",
       21,
       1},
      {"normal end after an F3 restart",
       {{}, std::vector<UserStep>{prompt("x"), f3At(UserStep::At::kPrompt, "\r")} + kBothNames},
       "",
       21,
       1},
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    dir.write("seite.htm", kPage);
    dir.write("SEITE.HTM", kPage);
    const MirroredRun run(way.scenario, dir.path());
    std::vector<std::string> environment = PtyTerminal::defaultEnvironment();
    if (!way.comspec.empty()) environment.push_back("COMSPEC=" + way.comspec);
    PtyTerminal term(25, 80);
    run.play(term, kProgram, environment);
    EXPECT_EQ(term.cursorRow(), way.row) << term.screenText();
    EXPECT_EQ(term.cursorColumn(), way.column);
    EXPECT_EQ(run.end().cursor().row, way.row) << "the program's own last line end";
    EXPECT_TRUE(PtyTerminal::sameModes(term.modes(), term.initialModes()));
  }
}

}  // namespace
}  // namespace klarwort
