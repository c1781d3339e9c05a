// SPDX-License-Identifier: MIT
#include "support/mirrored_run.h"

#include <gtest/gtest.h>

#include "program/virtual_program.h"
#include "support/screen_difference.h"
#include "support/temp_dir.h"

namespace klarwort::testing {

namespace {
// Long enough that a program that has taken the key has shown it, even in the sanitizer build.
constexpr auto kRepressInterval = std::chrono::milliseconds(500);
// Counts the first press too: one send and up to 19 repeats, each after at most 500 ms, so about
// 9.5 s for a step that never moves on.
constexpr int kMostPresses = 20;
}  // namespace

// The whole virtual run happens here: the steps are queued first, then run consumes them, so
// waits_, end_ and status_ are complete before play can compare anything.
MirroredRun::MirroredRun(Scenario scenario, std::filesystem::path directory)
    : scenario_(std::move(scenario)), directory_(std::move(directory)) {
  VirtualProgram program;
  program.programs().failWith(scenario_.shell_start_failure);
  for (const UserStep& step : scenario_.steps) {
    if (step.at == UserStep::At::kPrompt) {
      program.typeAtPrompt(step.keys);
    } else {
      program.pressAtWait(step.keys);
    }
  }
  program.atEachWait([&] { waits_.push_back(program.console().screen()); });
  // Each argument gets a blank in front: `a` and `b` become ` a b`.
  std::string tail;
  for (const std::string& argument : scenario_.arguments) tail += " " + argument;
  {
    WorkingDirectory here(directory_);
    status_ = program.run(tail);
  }
  end_ = program.console().screen();
}

void MirroredRun::play(PtyTerminal& term, const std::string& program,
                       const std::vector<std::string>& environment, const Actions& actions) const {
  term.start(program, scenario_.arguments, environment, directory_.string());
  // Steps beyond the waits the virtual run reached are not played; the exit check below still
  // applies.
  for (std::size_t i = 0; i < scenario_.steps.size() && i < waits_.size(); ++i) {
    SCOPED_TRACE("at wait " + std::to_string(i + 1));
    ASSERT_TRUE(showsModel(term, waits_[i]));
    if (actions.at_wait) actions.at_wait(i, waits_[i]);
    const UserStep& step = scenario_.steps[i];
    term.send(step.bytes);
    if (actions.after_keys) actions.after_keys(i);
    // Bytes for a prompt go out once, since repeating them would type them twice.
    if (step.at != UserStep::At::kKeyWait) continue;
    // Moved on: the screen is no longer the wait's, or the program has ended.
    auto moved_on = [&] { return !screenDifference(term, waits_[i]).empty(); };
    for (int press = 1; press < kMostPresses; ++press) {
      if (term.waitFor(moved_on, kRepressInterval) || term.exited()) break;
      term.send(step.bytes);
    }
  }
  // Waiting for the exit also reads the program's last output, so the cells compared below are
  // final.
  ASSERT_TRUE(term.waitForExit()) << term.screenText();
  EXPECT_EQ(term.exitStatus(), status_);
  EXPECT_EQ(cellDifference(term, *end_), "") << "the screen stays as the program left it";
}

}  // namespace klarwort::testing
