// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>

namespace klarwort {

/// What runs at a step boundary when something asks for attention: the function-key trap check, and
/// in tests an observer that names every boundary.
class StepListener {
 public:
  virtual ~StepListener() = default;
  /// `step` names the step that follows the boundary, e.g. "read.open".
  virtual void atStep(const char* step) = 0;
};

/// The boundary before every step of the program's own flow. Two flags share one byte, so a
/// boundary with nothing pending tests both with a single load: `pollNeeded`, set by the keyboard
/// hook when it takes a trapped key and cleared by the trap check, and `attention`, set and cleared
/// by the main flow while a trap is queued or an observer wants every step.
class StepBoundary {
 public:
  void operator()(const char* step) {
    if (flags_.load(std::memory_order_relaxed) != 0) [[unlikely]] {
      slowPath(step);
    }
  }

  /// True while a boundary would do nothing: no press to poll, no trap queued, no observer. Lets a
  /// loop take several of its rounds at once; a flag set meanwhile is seen at its next boundary.
  bool quiet() const { return flags_.load(std::memory_order_relaxed) == 0; }

  /// Keyboard hook: a trapped key was taken; the next boundary must poll.
  void notePollNeeded() { flags_.fetch_or(kPollNeeded, std::memory_order_release); }
  /// Trap check: reads and clears `pollNeeded` in one exchange, so no press is lost.
  bool takePollNeeded() {
    return (flags_.fetch_and(static_cast<std::uint8_t>(~kPollNeeded), std::memory_order_acq_rel) &
            kPollNeeded) != 0;
  }

  void setAttention(bool attention) {
    if (attention) {
      flags_.fetch_or(kAttention, std::memory_order_relaxed);
    } else {
      flags_.fetch_and(static_cast<std::uint8_t>(~kAttention), std::memory_order_relaxed);
    }
  }

  void setListener(StepListener* listener) { listener_ = listener; }

 private:
  static constexpr std::uint8_t kPollNeeded = 1;
  static constexpr std::uint8_t kAttention = 2;

  void slowPath(const char* step) {
    if (listener_ != nullptr) listener_->atStep(step);
  }

  std::atomic<std::uint8_t> flags_{0};
  StepListener* listener_ = nullptr;
};

}  // namespace klarwort
