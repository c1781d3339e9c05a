// SPDX-License-Identifier: MIT
// A change of the terminal's size, at every kind of wait and while the program writes: the whole
// screen is drawn anew, clipped to the terminal. libvterm keeps no rows that scroll off when it
// shrinks, so only a redraw brings them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mirrored_run.h"
#include "support/pty_terminal.h"
#include "support/screen_difference.h"
#include "support/temp_dir.h"
#include "support/user_steps.h"

namespace klarwort {
namespace {

using namespace klarwort::testing;

const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kSmall = 10;

// A page long enough that its conversion writes for a while: many short paragraphs.
std::string longPage() {
  std::string page = "<html>\r\n<body>\r\n";
  for (int i = 0; i < 600; ++i) page += "<p>Absatz " + std::to_string(i) + " mit Text.</p>\r\n";
  return page + "</body>\r\n</html>\r\n";
}

struct ResizedRun {
  std::string name;
  Scenario scenario;
  std::string comspec;
};

std::vector<ResizedRun> runs() {
  return {
      {"both prompts and the farewell", {{}, bothNames()}, ""},
      {"the console's prompt and key wait",
       {{},
        intoTheConsole() + std::vector<UserStep>{atPrompt("dos\r"),
                                                 functionKey(Key::kF3, UserStep::At::kKeyWait),
                                                 atPrompt("fehlt.htm\r")}},
       "/bin/true"},
      {"prompts after the window has scrolled",
       {{}, std::vector<UserStep>(7, atPrompt("a,b\r")) + std::vector<UserStep>{atPrompt("\r")}},
       ""},
      {"the break exit's wait", {{}, {atPrompt("abc\x03"), atKeyWait("x")}}, ""},
  };
}

std::vector<std::string> environmentFor(const ResizedRun& run) {
  if (run.comspec.empty()) return PtyTerminal::defaultEnvironment();
  return PtyTerminal::defaultEnvironment({"COMSPEC=" + run.comspec});
}

TEST(Resize, AtEveryWaitTheScreenIsDrawnAnewForAShrinkAndAGrow) {
  for (const ResizedRun& run : runs()) {
    SCOPED_TRACE(run.name);
    TempDir dir;
    dir.write("seite.htm", longPage());
    const MirroredRun mirrored(run.scenario, dir.path());
    PtyTerminal term(kRows, kColumns);
    MirroredRun::Actions actions;
    actions.at_wait = [&](std::size_t, const ScreenModel& model) {
      term.resize(kSmall, kColumns);
      EXPECT_TRUE(showsModel(term, model)) << "shrunk to " << kSmall << " rows";
      term.resize(kRows, kColumns);
      EXPECT_TRUE(showsModel(term, model)) << "grown back to " << kRows << " rows";
    };
    mirrored.play(term, kProgram, environmentFor(run), actions);
  }
}

TEST(Resize, WhileTheProgramWritesTheNextWaitShowsTheWholeScreen) {
  TempDir dir;
  dir.write("seite.htm", longPage());
  const MirroredRun mirrored({{}, bothNames()}, dir.path());
  PtyTerminal term(kRows, kColumns);
  MirroredRun::Actions actions;
  // Shrunk as the conversion starts, so the second prompt is checked on 10 rows; grown as the
  // text file is written, so the farewell is checked on 25.
  actions.after_keys = [&](std::size_t i) {
    if (i == 0) term.resize(kSmall, kColumns);
    if (i == 1) term.resize(kRows, kColumns);
  };
  mirrored.play(term, kProgram, PtyTerminal::defaultEnvironment(), actions);
}

}  // namespace
}  // namespace klarwort
