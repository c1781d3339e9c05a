// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/key_event.h"
#include "steps/step_boundary.h"
#include "steps/trapped_keys.h"

namespace klarwort {

/// Where a function-key trap stands. Made of three flags (enabled, suspended, pending), of which
/// these five combinations occur. No state leads back to kOff.
enum class TrapState : std::uint8_t {
  kOff,               ///< not enabled: the key is an ordinary key
  kEnabled,           ///< a press is queued for dispatch
  kQueued,            ///< in the trap queue; a further press merges with it
  kSuspended,         ///< its handler was dispatched; a press is remembered, not queued
  kSuspendedPending,  ///< suspended with a press remembered; a further press merges with it
};

constexpr bool isEnabled(TrapState state) { return state != TrapState::kOff; }
constexpr bool isSuspended(TrapState state) {
  return state == TrapState::kSuspended || state == TrapState::kSuspendedPending;
}
constexpr bool isPending(TrapState state) {
  return state == TrapState::kQueued || state == TrapState::kSuspendedPending;
}

/// What a dispatch runs in place of the next step. The handlers of the program never return: they
/// end by throwing `Restart`, and the trap code lets that (and every `RunTimeError`) pass.
using TrapHandler = std::function<void()>;

/// One trapped key. Lives for the whole run; a restart does not reset it.
struct KeyTrap {
  explicit KeyTrap(Key trapped_key) : key(trapped_key) {}

  const Key key;
  TrapHandler handler;
  /// Touched only by the main flow.
  TrapState state = TrapState::kOff;
  /// Set by the keyboard hook when it takes a press; cleared by the flow in one exchange.
  std::atomic<bool> pressed{false};
  /// `state != kOff`, published for the keyboard hook's thread.
  std::atomic<bool> watched{false};
};

/// The F2 and F3 traps, their queue and the check at every step boundary. Installs itself as the
/// boundary's listener for as long as it lives.
///
/// Threads: `watches` and `notePress` are the keyboard hook's and may run at any moment on its
/// thread; every other operation belongs to the main flow.
class KeyTraps final : public TrappedKeys, public StepListener {
 public:
  explicit KeyTraps(StepBoundary& boundary);
  ~KeyTraps() override;
  KeyTraps(const KeyTraps&) = delete;
  KeyTraps& operator=(const KeyTraps&) = delete;

  /// Stores the handler in the trap of `key` (F2 or F3); the state does not change.
  void armKeyTrap(Key key, TrapHandler handler);
  /// kOff and kSuspended become kEnabled (from kOff the hook starts taking the key);
  /// kSuspendedPending becomes kQueued and joins the queue at once; kEnabled and kQueued stay.
  void enableKeyTrap(Key key);
  /// Applies the noted presses, F2 before F3: kEnabled becomes kQueued and joins the queue,
  /// kSuspended becomes kSuspendedPending, kQueued and kSuspendedPending stay.
  void pollKeyPresses() override;
  /// The check between two steps: polls when the hook took a press, then, unless the error exit
  /// runs or the program has begun to end, takes the first queued trap, suspends it and runs its
  /// handler in place of the next step. Dispatches at most one trap.
  void checkKeyTraps();

  bool watches(Key key) const override;
  void notePress(Key key) override;

  /// The boundary's slow path: the test observer, then `checkKeyTraps`.
  void atStep(const char* step) override;

  /// While set, no trap is dispatched (presses are still queued).
  void setErrorExitRunning(bool running) { error_exit_running_ = running; }
  /// Once the program has begun to end, no trap is dispatched.
  void setProgramEnding(bool ending) { program_ending_ = ending; }

  /// Tests: called with the name of every step boundary, before its check, so that a test can
  /// count the boundaries and press keys at a named one. An empty function removes it.
  void setStepObserver(std::function<void(const char*)> observer);

  TrapState state(Key key) const { return trap(key).state; }
  /// The keys of the queued traps, first in first.
  std::vector<Key> queuedKeys() const;

 private:
  KeyTrap* find(Key key);
  const KeyTrap* find(Key key) const;
  /// Raises std::invalid_argument for a key other than F2 and F3: a fault of the caller.
  KeyTrap& trap(Key key);
  const KeyTrap& trap(Key key) const;
  void setState(KeyTrap& trap, TrapState state);
  void enqueue(KeyTrap& trap);
  void updateAttention();

  StepBoundary& boundary_;
  // F2 before F3: the order in which a poll applies the presses.
  std::array<KeyTrap, 2> traps_{KeyTrap(Key::kF2), KeyTrap(Key::kF3)};
  // A trap stands in the queue exactly while it is kQueued, so two places suffice.
  std::array<KeyTrap*, 2> queue_{};
  std::size_t queued_ = 0;
  bool error_exit_running_ = false;
  bool program_ending_ = false;
  std::function<void(const char*)> observer_;
};

}  // namespace klarwort
