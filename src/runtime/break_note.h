// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>

namespace klarwort {

/// The Ctrl+Break note: set by the keyboard hook, cleared by the prompt that acts on it. A note
/// stays until a prompt waits for a key, however much happens in between.
class BreakNote {
 public:
  void note() { noted_.store(true); }
  bool noted() const { return noted_.load(); }
  /// Clears the note; true when it was set.
  bool take() { return noted_.exchange(false); }

 private:
  std::atomic<bool> noted_{false};
};

}  // namespace klarwort
