// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/program_start.h"

namespace klarwort::testing {

/// A program start that starts nothing: it records the paths it was asked to run and answers with
/// a chosen errno (0: the program ran).
class RecordingProgramStart : public ProgramStart {
 public:
  explicit RecordingProgramStart(int failure = 0) : failure_(failure) {}

  int run(const std::string& path) override {
    paths_.push_back(path);
    if (on_run_) on_run_();
    return failure_;
  }

  const std::vector<std::string>& paths() const { return paths_; }
  /// The errno that the next runs answer with.
  void failWith(int failure) { failure_ = failure; }
  /// Called at each run, for instance to note the run in a log shared with other fakes.
  void onRun(std::function<void()> action) { on_run_ = std::move(action); }

 private:
  int failure_;
  std::vector<std::string> paths_;
  std::function<void()> on_run_;
};

}  // namespace klarwort::testing
