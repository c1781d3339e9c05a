// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>

namespace klarwort {

/// A speaker's interrupt: a flag, and an eventfd that `raise` makes readable so that a wait in poll
/// ends at once. Raised from any thread or a signal handler; looked at and lowered by the thread
/// that sounds.
class SpeakerInterrupt {
 public:
  SpeakerInterrupt();
  ~SpeakerInterrupt();
  SpeakerInterrupt(const SpeakerInterrupt&) = delete;
  SpeakerInterrupt& operator=(const SpeakerInterrupt&) = delete;

  /// False without the eventfd: a wait could not be ended at once.
  bool usable() const { return fd_ >= 0; }
  /// For poll: readable once raised, until drained.
  int fd() const { return fd_; }
  bool raised() const { return raised_.load(); }

  /// Sets the flag, then wakes a waiter. Async-signal-safe.
  void raise() noexcept;
  /// Empties the wake-up after a poll saw it; the flag stays for the caller to look at.
  void drain();
  /// Clears the flag, then the wake-up.
  void lower();

 private:
  int fd_;
  std::atomic<bool> raised_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace klarwort
