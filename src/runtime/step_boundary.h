#pragma once

#include <atomic>

namespace klarwort {

/// What runs at a step boundary when something asks for attention: the function-key trap check, and
/// in tests an observer that names every boundary.
class StepListener {
 public:
  virtual ~StepListener() = default;
  /// `step` names the step that follows the boundary, e.g. "read.open".
  virtual void atStep(const char* step) = 0;
};

/// The boundary before every step of the program's own flow. With nothing pending it costs two
/// flag tests; the listener runs only when the keyboard hook took a press (`pollNeeded`) or the
/// main flow asked for attention (a queued trap, or an observer that wants every step).
class StepBoundary {
 public:
  void operator()(const char* step) {
    if (pollNeeded.load(std::memory_order_relaxed) || attention_) [[unlikely]] {
      slowPath(step);
    }
  }

  /// Set by the keyboard hook when it takes a trapped key; read and cleared by the trap check.
  std::atomic<bool> pollNeeded{false};

  void setListener(StepListener* listener) { listener_ = listener; }
  void setAttention(bool attention) { attention_ = attention; }

 private:
  void slowPath(const char* step) {
    if (listener_ != nullptr) listener_->atStep(step);
  }

  bool attention_ = false;
  StepListener* listener_ = nullptr;
};

}  // namespace klarwort
