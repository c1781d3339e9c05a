// SPDX-License-Identifier: MIT
#include "steps/restart.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace klarwort {
namespace {

using Log = std::vector<std::string>;

// A small program around the traps: a restart point that arms and enables F3, a dialogue of two
// prompts, and a console in place of the real one. Keys are pressed from a script, either while a
// named prompt waits (each press followed by the prompt's key poll) or at a named step boundary.
// Every run of a prompt or a step and every dispatch goes into the log.
class Program : public ::testing::Test {
 protected:
  struct Press {
    std::string where;  // "prompt:NAME" or the name of a step boundary
    int occurrence;     // 1 for the first time the place is reached
    std::vector<Key> keys;
  };

  Program() {
    traps_.setStepObserver([this](const char* step) { pressAt(step); });
  }

  void run(std::vector<Press> script) {
    script_ = std::move(script);
    for (int restarts = 0;; ++restarts) {
      ASSERT_LT(restarts, 20) << "the restarts do not end";
      try {
        restartPoint();
        dialogue();
        break;
      } catch (const Restart&) {
      }
    }
    EXPECT_TRUE(script_.empty()) << "a press was never made";
  }

  void restartPoint() {
    step("restart.clear");
    log_.push_back("clear");
    step("restart.arm-f3");
    traps_.armKeyTrap(Key::kF3, [this] {
      log_.push_back("F3");
      armConsoleKey(traps_, boundary_, [this] { console(); });
    });
    step("restart.enable-f3");
    traps_.enableKeyTrap(Key::kF3);
    step("restart.banner");
    log_.push_back("banner");
  }

  void dialogue() {
    prompt("input");
    step("dialogue.open");
    log_.push_back("open");
    prompt("output");
    step("dialogue.write");
    log_.push_back("write");
  }

  void console() {
    log_.push_back("F2");
    // While the console runs, F3 is what the dispatch of F2 left it.
    f3_in_console_.push_back(traps_.state(Key::kF3));
    step("console.title");
    log_.push_back("console");
    prompt("console");
    step("console.command");
    log_.push_back("command");
    step("console.restart");
    throw Restart{};
  }

  void step(const char* name) { boundary_(name); }

  void prompt(const std::string& name) {
    step(("prompt." + name).c_str());
    log_.push_back("prompt " + name);
    for (Key key : pressesFor("prompt:" + name)) {
      press(key);
      traps_.pollKeyPresses();
    }
    // Enter: the line is complete, whatever was pressed meanwhile.
  }

  void pressAt(const char* step) {
    for (Key key : pressesFor(step)) press(key);
  }

  std::vector<Key> pressesFor(const std::string& where) {
    const int occurrence = ++reached_[where];
    if (script_.empty() || script_.front().where != where ||
        script_.front().occurrence != occurrence) {
      return {};
    }
    std::vector<Key> keys = script_.front().keys;
    script_.erase(script_.begin());
    return keys;
  }

  // The keyboard hook: a key is taken while its trap is not off, and is otherwise an ordinary key.
  void press(Key key) {
    if (traps_.watches(key)) {
      traps_.notePress(key);
    } else {
      log_.push_back(std::string(key == Key::kF2 ? "F2" : "F3") + " as a key");
    }
  }

  StepBoundary boundary_;
  KeyTraps traps_{boundary_};
  std::vector<Press> script_;
  std::map<std::string, int> reached_;
  Log log_;
  std::vector<TrapState> f3_in_console_;
};

const Log kFirstPass = {"clear", "banner", "prompt input"};

Log joined(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(Program, F3AtAPromptRestartsAfterTheLineAndMakesF2Live) {
  run({{"prompt:input", 1, {Key::kF2, Key::kF3}}});
  EXPECT_EQ(log_,
            joined({{"clear", "banner", "prompt input", "F2 as a key"},  // F2 still off
                    {"F3", "clear", "banner", "prompt input", "open", "prompt output", "write"}}));
  EXPECT_EQ(traps_.state(Key::kF2), TrapState::kEnabled);
  EXPECT_EQ(traps_.state(Key::kF3), TrapState::kEnabled);
}

TEST_F(Program, RepeatedPressesMergeAndLaterOnesQueueAnew) {
  run({{"prompt:input", 1, {Key::kF3, Key::kF3, Key::kF3, Key::kF3}},
       // Still held down once the restart point has enabled F3 again.
       {"restart.banner", 2, {Key::kF3, Key::kF3}}});
  EXPECT_EQ(log_,
            joined({kFirstPass,
                    {"F3", "clear"},
                    {"F3", "clear", "banner", "prompt input", "open", "prompt output", "write"}}));
}

TEST_F(Program, F2ThenF3AtOnePrompt) {
  // The console is dispatched first; its first check dispatches F3 before it shows anything.
  run({{"prompt:input", 1, {Key::kF3}}, {"prompt:input", 2, {Key::kF2, Key::kF3}}});
  EXPECT_EQ(
      log_,
      joined({kFirstPass,
              {"F3", "clear", "banner", "prompt input"},
              {"F2", "F3", "clear", "banner", "prompt input", "open", "prompt output", "write"}}));
  EXPECT_EQ(traps_.state(Key::kF2), TrapState::kEnabled);
  EXPECT_EQ(traps_.state(Key::kF3), TrapState::kEnabled);
}

TEST_F(Program, F3ThenF2AtOnePrompt) {
  // F3 first; the first check of its handler dispatches F2: the console opens without a restart,
  // with F3 suspended while it runs.
  run({{"prompt:input", 1, {Key::kF3}}, {"prompt:input", 2, {Key::kF3, Key::kF2}}});
  EXPECT_EQ(log_, joined({kFirstPass,
                          {"F3", "clear", "banner", "prompt input"},
                          {"F3", "F2", "console", "prompt console", "command"},
                          {"clear", "banner", "prompt input", "open", "prompt output", "write"}}));
  EXPECT_EQ(f3_in_console_, std::vector<TrapState>{TrapState::kSuspended});
  EXPECT_EQ(traps_.state(Key::kF2), TrapState::kSuspended);
  EXPECT_EQ(traps_.state(Key::kF3), TrapState::kEnabled);
}

TEST_F(Program, F2AfterAConsoleIsRememberedAndOpensTheConsoleAtTheNextF3) {
  run({{"prompt:input", 1, {Key::kF3}},
       {"prompt:input", 2, {Key::kF2}},
       // The console has ended; F2 shows nothing now, however often it is pressed.
       {"prompt:input", 3, {Key::kF2, Key::kF2}},
       {"prompt:output", 1, {Key::kF3}}});
  EXPECT_EQ(log_, joined({kFirstPass,
                          {"F3", "clear", "banner", "prompt input"},
                          {"F2", "console", "prompt console", "command"},
                          {"clear", "banner", "prompt input", "open", "prompt output"},
                          // No restart before this console: no clear, no banner.
                          {"F3", "F2", "console", "prompt console", "command"},
                          {"clear", "banner", "prompt input", "open", "prompt output", "write"}}));
}

TEST_F(Program, F3InAConsoleOpenedAtOnceRunsAgainBeforeTheBanner) {
  run({{"prompt:input", 1, {Key::kF3}},
       {"prompt:input", 2, {Key::kF2}},
       {"prompt:input", 3, {Key::kF2}},
       {"prompt:output", 1, {Key::kF3}},
       // F3 is suspended in this console: remembered, not dispatched.
       {"prompt:console", 2, {Key::kF3}}});
  EXPECT_EQ(log_, joined({kFirstPass,
                          {"F3", "clear", "banner", "prompt input"},
                          {"F2", "console", "prompt console", "command"},
                          {"clear", "banner", "prompt input", "open", "prompt output"},
                          {"F3", "F2", "console", "prompt console", "command"},
                          // The restart point's enable queues F3; it runs before the banner.
                          {"clear", "F3", "clear", "banner", "prompt input", "open",
                           "prompt output", "write"}}));
  EXPECT_EQ(f3_in_console_, (std::vector<TrapState>{TrapState::kEnabled, TrapState::kSuspended}));
  // That second F3 made F2 live again.
  EXPECT_EQ(traps_.state(Key::kF2), TrapState::kEnabled);
}

TEST_F(Program, F3InAConsoleOpenedByAnEnabledF2SkipsTheCommand) {
  run({{"prompt:input", 1, {Key::kF3}},
       {"prompt:input", 2, {Key::kF2}},
       {"prompt:console", 1, {Key::kF3}}});
  EXPECT_EQ(log_,
            joined({kFirstPass,
                    {"F3", "clear", "banner", "prompt input"},
                    {"F2", "console", "prompt console"},
                    {"F3", "clear", "banner", "prompt input", "open", "prompt output", "write"}}));
  EXPECT_EQ(traps_.state(Key::kF2), TrapState::kEnabled);
}

TEST_F(Program, AHandlerDisplacesTheStepAfterItsBoundary) {
  int boundaries = 0;
  traps_.setStepObserver([&](const char* step) {
    ++boundaries;
    pressAt(step);
  });
  run({{"dialogue.open", 1, {Key::kF3}}});
  // The press at the boundary before "open" is dispatched there: "open" does not run.
  EXPECT_EQ(log_,
            joined({kFirstPass,
                    {"F3", "clear", "banner", "prompt input", "open", "prompt output", "write"}}));
  // Pass 1: 4 restart steps, the prompt, "open"; F3: its three steps (the jump at the last);
  // pass 2: 4, then two prompts and two steps.
  EXPECT_EQ(boundaries, 6 + 3 + 8);
}

}  // namespace
}  // namespace klarwort
