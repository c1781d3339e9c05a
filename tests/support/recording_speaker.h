// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/speaker.h"

namespace klarwort::testing {

/// A speaker that records every entry handed to it and lets the test decide when an entry has
/// been played: `sound` holds each entry until the test lets it through or the speaker is
/// interrupted. It starts out letting everything through.
class RecordingSpeaker final : public Speaker {
 public:
  struct Played {
    SpeakerEntry entry;
    bool completed = false;  // false: cut short by an interrupt
    friend bool operator==(const Played&, const Played&) = default;
  };

  /// Holds every entry from now on until `release` lets it through.
  void hold();
  /// Lets `count` more entries complete.
  void release(std::size_t count);
  /// Lets every entry complete from now on.
  void releaseAll();
  /// Blocks until `count` entries have been handed to `sound`.
  void waitForStarted(std::size_t count);

  std::vector<Played> played() const;
  /// Runs that were finished without an interrupt.
  std::size_t finishedRuns() const;
  /// Called at each interrupt, for instance to note it in a log shared with other fakes.
  void onInterrupt(std::function<void()> action) { on_interrupt_ = std::move(action); }

  void sound(const SpeakerEntry& entry) override;
  void finish() override;
  void interrupt() override;
  void resume() override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Played> played_;
  bool holding_ = false;
  std::size_t credits_ = 0;
  bool interrupted_ = false;
  std::size_t finished_runs_ = 0;
  std::function<void()> on_interrupt_;
};

}  // namespace klarwort::testing
