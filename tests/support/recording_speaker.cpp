// SPDX-License-Identifier: MIT
#include "recording_speaker.h"

namespace klarwort::testing {

// One mutex guards the record, the hold, the credits and the interrupt flag, and one condition
// variable announces what a waiting thread may be looking for. `sound` records its entry, wakes
// `waitForStarted` and blocks until the test's thread releases it or an interrupt comes. An
// interrupt stays in force until `resume`, and meanwhile entries are recorded as not completed and
// runs do not count as finished.
void RecordingSpeaker::hold() {
  std::lock_guard lock(mutex_);
  holding_ = true;
  credits_ = 0;
}

void RecordingSpeaker::release(std::size_t count) {
  std::lock_guard lock(mutex_);
  credits_ += count;
  changed_.notify_all();
}

void RecordingSpeaker::releaseAll() {
  std::lock_guard lock(mutex_);
  holding_ = false;
  changed_.notify_all();
}

void RecordingSpeaker::waitForStarted(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return played_.size() >= count; });
}

std::vector<RecordingSpeaker::Played> RecordingSpeaker::played() const {
  std::lock_guard lock(mutex_);
  return played_;
}

std::size_t RecordingSpeaker::finishedRuns() const {
  std::lock_guard lock(mutex_);
  return finished_runs_;
}

void RecordingSpeaker::sound(const SpeakerEntry& entry) {
  std::unique_lock lock(mutex_);
  played_.push_back({entry, false});
  // An index rather than a reference, since the wait gives up the mutex and the vector may grow
  // meanwhile.
  const std::size_t index = played_.size() - 1;
  changed_.notify_all();
  changed_.wait(lock, [&] { return interrupted_ || !holding_ || credits_ > 0; });
  if (interrupted_) return;
  // Held and not interrupted, the wait ended on a credit, so the count cannot fall below zero:
  // after `hold` and `release(2)`, two entries complete and a third blocks.
  if (holding_) --credits_;
  played_[index].completed = true;
}

void RecordingSpeaker::finish() {
  std::lock_guard lock(mutex_);
  if (!interrupted_) ++finished_runs_;
}

void RecordingSpeaker::interrupt() {
  // Runs before the mutex is taken, so the action may itself call `played()` without deadlock.
  if (on_interrupt_) on_interrupt_();
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  changed_.notify_all();
}

void RecordingSpeaker::resume() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
}

}  // namespace klarwort::testing
