// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace klarwort {

/// The timer's input clock: a tone of divisor d sounds at kTimerClock / d Hz.
inline constexpr std::int64_t kTimerClock = 1193180;
/// One tick of the tune player lasts kTickDivisor / kTimerClock s (about 1.716 ms).
inline constexpr std::int64_t kTickDivisor = 2048;

/// One entry of the tune queue: a tone of `divisor` lasting `ticks`, or a silence (divisor 0).
struct SpeakerEntry {
  std::int32_t ticks = 0;
  std::int32_t divisor = 0;

  friend bool operator==(const SpeakerEntry&, const SpeakerEntry&) = default;
};

/// Where the tune player's entries sound. `sound`, `finish` and `resume` are called by the player's
/// thread only; `interrupt` may be called from any thread.
class Speaker {
 public:
  virtual ~Speaker() = default;

  /// Sounds one entry right after the previous one, so that a run of entries keeps exact time from
  /// its first tick. Returns when the entry has been handed on for playing, or at once when the
  /// speaker has been interrupted and not resumed since.
  virtual void sound(const SpeakerEntry& entry) = 0;

  /// The queue has run empty: lets what was handed on play out, then falls silent. The next entry
  /// starts a new run at tick 0. Returns early when interrupted.
  virtual void finish() = 0;

  /// Silences at once and drops whatever was handed on; a running `sound` or `finish` returns.
  /// The speaker stays silent until `resume`.
  virtual void interrupt() = 0;

  /// Ends the silence of `interrupt`; the next entry starts a new run at tick 0.
  virtual void resume() = 0;
};

}  // namespace klarwort
