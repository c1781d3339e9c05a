// SPDX-License-Identifier: MIT
// The virtual program's scripts: an entry the run never comes to fails the test that scripted it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "conversion/dialogue.h"
#include "program/virtual_program.h"
#include "support/key_script.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::TempDir;
using testing::typed;
using testing::VirtualProgram;
using testing::WorkingDirectory;

// Each row adds one surplus entry to a script that is otherwise complete, so the failure can come
// from that entry alone.
TEST(ScenarioScript, AnEntryTheRunNeverComesToFailsTheTestNamingIt) {
  struct Row {
    std::string what;
    // Called after the farewell key is scripted, so keys added here for a wait stand second in
    // line and are never reached.
    std::function<void(VirtualProgram&)> add;
    // A part of the failure text is enough. Exactly one non-fatal failure must occur, and it must
    // contain this.
    std::string message;
  };
  const std::vector<Row> rows = {
      {"keys at a passing never reached",
       [](VirtualProgram& p) { p.pressAtStep("finish.wait", {testing::namedKey(Key::kF3)}, 2); },
       "keys \"<F3>\" scripted at passing 2 of step finish.wait were never pressed: the run "
       "passed it 1 times"},
      {"keys at a misspelt step",
       [](VirtualProgram& p) { p.pressAtStep("finish.wiat", typed("a")); },
       "of step finish.wiat were never pressed"},
      {"an action at a misspelt step", [](VirtualProgram& p) { p.atStep("banner.titel", [] {}); },
       "1 action(s) scripted at passing 1 of step banner.titel never ran"},
      {"an answer for a prompt that never comes",
       [](VirtualProgram& p) { p.typeAtPrompt(typed("text.txt\r")); },
       "prompt answer \"text.txt\\x0D\" was never typed"},
      {"keys for a second wait", [](VirtualProgram& p) { p.pressAtWait(typed("q")); },
       "wait keys \"q\" were never pressed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("SEITE.HTM", "<p>Hallo</p>");
    VirtualProgram program;
    // Serves the one wait of this run. Without it the run would lack its key, and the surplus
    // entry would not be the only thing wrong.
    program.pressAtWait(typed(" "));
    row.add(program);
    // The shortcut run: no prompt, one farewell wait.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(program.run(" seite.htm"), kExitConverted), row.message);
  }
}

}  // namespace
}  // namespace klarwort
