// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_event.h"
#include "runtime/screen_model.h"
#include "support/pty_terminal.h"

namespace klarwort::testing {

/// What the user does at one of the program's waits: the bytes a terminal sends, and the keys the
/// program is to see for them.
struct UserStep {
  enum class At { kPrompt, kKeyWait };
  At at;
  std::string bytes;
  std::vector<KeyEvent> keys;
};

/// One run of the whole program, told once for both platforms.
struct Scenario {
  std::vector<std::string> arguments;
  std::vector<UserStep> steps;
  /// The errno with which the command interpreter's start fails on the virtual platform (0: it
  /// runs); the terminal's environment must name an interpreter that does the same.
  int shell_start_failure = 0;
};

/// The program run twice over the same scenario in the same directory: first on the virtual
/// platform, where its own screen model is noted at every wait, then on a pseudo-terminal, where
/// at every wait the terminal must show that model (cells, cursor, cursor shape) before the
/// step's bytes go out. So any drift between what the program thinks the terminal shows and what
/// it shows is caught at the wait where it begins. The virtual run stands in for the terminal
/// run's own model: the program is deterministic for the same keys and files, and its shipped
/// binary keeps no way to show its model from outside.
///
/// A key wait counts only presses made while it runs, and the terminal shows the wait's screen a
/// moment before it begins (the break exit's brief pause drops keys as well): a key-wait step is
/// pressed again for as long as the wait's screen stands.
class MirroredRun {
 public:
  MirroredRun(Scenario scenario, std::filesystem::path directory);

  /// The model's screen at each wait, in order, and at the end; its exit status.
  const std::vector<ScreenModel>& waits() const { return waits_; }
  const ScreenModel& end() const { return *end_; }
  int status() const { return status_; }

  /// What a test does at the i-th wait: after the check, before the step's bytes (`at_wait`),
  /// and at once after them, while the program works on them (`after_keys`).
  struct Actions {
    std::function<void(std::size_t i, const ScreenModel& model)> at_wait;
    std::function<void(std::size_t i)> after_keys;
  };

  /// Starts `program` on `term` in the directory and plays every step, checking the terminal at
  /// each wait. At the end the terminal must still show the model's last screen. Failures are
  /// reported through gtest; the program has ended when it returns.
  void play(PtyTerminal& term, const std::string& program,
            const std::vector<std::string>& environment, const Actions& actions = {}) const;

 private:
  Scenario scenario_;
  std::filesystem::path directory_;
  std::vector<ScreenModel> waits_;
  std::optional<ScreenModel> end_;
  int status_ = 0;
};

}  // namespace klarwort::testing
