// SPDX-License-Identifier: MIT
#include "conversion/tune_player.h"

#include <new>
#include <system_error>
#include <utility>

#include "conversion/tune_notation.h"
#include "platform/run_time_error.h"

namespace klarwort {

// One mutex guards a ring of entries shared by two threads: playTune pushes at the tail and the
// background loop in run pops at the head, unlocking while the speaker works. Condition variables
// carry the news between them: entries or quit to the loop, a freed slot to playTune, silence to
// waitUntilSilent. A stop empties the ring and interrupts the speaker under the mutex, and run
// resumes the speaker before it takes another entry.
TunePlayer::Queue::Queue(std::pmr::memory_resource* memory)
    : memory_(memory),
      slots_(static_cast<SpeakerEntry*>(
          memory->allocate(kQueueCapacity * sizeof(SpeakerEntry), alignof(SpeakerEntry)))) {}

TunePlayer::Queue::~Queue() {
  if (slots_ != nullptr) {
    memory_->deallocate(slots_, kQueueCapacity * sizeof(SpeakerEntry), alignof(SpeakerEntry));
  }
}

// The source is left with null slots, so its destructor frees nothing; it has no room for a push
// any more.
TunePlayer::Queue::Queue(Queue&& other) noexcept
    : memory_(other.memory_),
      slots_(std::exchange(other.slots_, nullptr)),
      head_(other.head_),
      count_(std::exchange(other.count_, 0)) {}

TunePlayer::Queue& TunePlayer::Queue::operator=(Queue&& other) noexcept {
  // After the swaps the old room belongs to `moved`, whose destructor returns it to the resource
  // it came from.
  Queue moved(std::move(other));
  std::swap(memory_, moved.memory_);
  std::swap(slots_, moved.slots_);
  std::swap(head_, moved.head_);
  std::swap(count_, moved.count_);
  return *this;
}

void TunePlayer::Queue::push(const SpeakerEntry& entry) {
  // Wraps past the end: head 36 with 3 entries gives slot 39 % 38 = 1. The caller rules out a full
  // ring, where this slot would be the head itself.
  slots_[(head_ + count_) % kQueueCapacity] = entry;
  ++count_;
}

SpeakerEntry TunePlayer::Queue::pop() {
  // Needs a non-empty queue, or the unsigned count would wrap below zero.
  const SpeakerEntry entry = slots_[head_];
  head_ = (head_ + 1) % kQueueCapacity;
  --count_;
  return entry;
}

TunePlayer::Queue TunePlayer::newQueue(std::pmr::memory_resource* memory) {
  try {
    return Queue(memory);
  } catch (const std::bad_alloc&) {
    throw RunTimeError(error::kNoMemory);
  }
}

TunePlayer::TunePlayer(Speaker& speaker, std::pmr::memory_resource* memory, Audience audience)
    : speaker_(speaker), memory_(memory), audience_(audience), queue_(newQueue(memory)) {}

TunePlayer::~TunePlayer() { shutdown(); }

void TunePlayer::playTune(std::string_view tune) {
  // The whole tune is read first, so that a refused tune queues nothing.
  const std::vector<SpeakerEntry> entries = readTune(tune);
  if (entries.empty() || audience_ == Audience::kNone) return;

  std::unique_lock lock(mutex_);
  // Also true after a shutdown, so a later tune starts a fresh thread.
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&TunePlayer::run, this);
    } catch (const std::system_error&) {
      throw RunTimeError(error::kNoMemory);
    }
  }
  for (const SpeakerEntry& entry : entries) {
    // Waiting releases the mutex, which run needs to take an entry; a tune of more than 38 entries
    // passes through piece by piece.
    room_.wait(lock, [&] { return !queue_.full(); });
    queue_.push(entry);
    work_.notify_one();
  }
}

void TunePlayer::dropAndSilence() {
  queue_.clear();
  resume_needed_ = true;
  // Under the lock, so the player cannot resume the speaker between the flag and the interrupt.
  speaker_.interrupt();
}

void TunePlayer::stopTune() {
  std::lock_guard lock(mutex_);
  dropAndSilence();
}

void TunePlayer::resetTuneQueue() {
  Queue fresh = newQueue(memory_);
  std::lock_guard lock(mutex_);
  queue_ = std::move(fresh);
}

std::size_t TunePlayer::waitingEntries() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void TunePlayer::waitUntilSilent() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && !sounding_; });
}

void TunePlayer::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    dropAndSilence();
    quit_ = true;
    work_.notify_all();
  }
  // Joined with the mutex released, since run must lock it to see the quit flag.
  thread_.join();
  quit_ = false;
}

void TunePlayer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return quit_ || !queue_.empty(); });
    if (quit_) return;
    if (resume_needed_) {
      resume_needed_ = false;
      speaker_.resume();
    }
    const SpeakerEntry entry = queue_.pop();
    // Set under the same lock as the pop, so waitUntilSilent cannot take an empty queue for
    // silence while an entry is in hand.
    sounding_ = true;
    room_.notify_one();

    lock.unlock();
    speaker_.sound(entry);
    lock.lock();

    if (queue_.empty()) {
      // The run is over (or was stopped): let it play out and fall silent. A tune queued
      // meanwhile starts a new run.
      lock.unlock();
      speaker_.finish();
      lock.lock();
      if (queue_.empty()) {
        sounding_ = false;
        idle_.notify_all();
      }
    }
  }
}

}  // namespace klarwort
