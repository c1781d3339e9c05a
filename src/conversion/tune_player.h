// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/speaker.h"

namespace klarwort {

/// The completion tune's player: reads a tune of the music notation (`readTune`) into tone and
/// silence entries, keeps them in a queue of at most kQueueCapacity entries and sounds them in the
/// background, on a thread of its own, through a `Speaker`.
///
/// The speaker must outlive the player. All members are called from the main flow.
class TunePlayer {
 public:
  static constexpr std::size_t kQueueCapacity = 38;

  /// Whether anyone can hear a tune before the program stops it. Without a keyboard nobody can:
  /// the wait after the tune ends at once, and the end stops the tune microseconds after it was
  /// queued, before a note could sound. Such a player checks every tune as ever and drops it at
  /// once, as that stop would, without a thread.
  enum class Audience { kListening, kNone };

  /// The queue's room comes from `memory`; it is taken here and by every `resetTuneQueue`.
  /// Raises 7 when the first queue cannot be had.
  explicit TunePlayer(Speaker& speaker,
                      std::pmr::memory_resource* memory = std::pmr::get_default_resource(),
                      Audience audience = Audience::kListening);
  /// Stops the tune and ends the thread (`shutdown`).
  ~TunePlayer();
  TunePlayer(const TunePlayer&) = delete;
  TunePlayer& operator=(const TunePlayer&) = delete;

  /// Appends the tune's entries to the queue and starts the player if anything was queued.
  /// Returns at once (background play); when the queue is full it waits until an entry has been
  /// played. Understands blanks, "L16", "MB" and the note letters C D E F G A B in either case;
  /// raises 5, queuing nothing, for anything else. Raises 7 when the thread cannot be started.
  void playTune(std::string_view tune);

  /// Silences the speaker at once and drops every entry still waiting.
  void stopTune();

  /// Sets up a new, empty queue in place of the old one (whose waiting entries are dropped).
  /// Raises 7 when no room for it can be had; the old queue then stays.
  void resetTuneQueue();

  /// Entries queued and not yet taken by the player.
  std::size_t waitingEntries() const;

  /// Blocks until the queue is empty and the player has sounded and finished what it took.
  void waitUntilSilent();

  /// Stops the tune and ends the player's thread. The speaker returns from whatever it is doing
  /// when interrupted, so this waits only as long as the thread takes to notice. Idempotent.
  void shutdown();

 private:
  /// A fixed ring of kQueueCapacity entries in room taken from a memory resource.
  class Queue {
   public:
    explicit Queue(std::pmr::memory_resource* memory);
    ~Queue();
    Queue(Queue&& other) noexcept;
    Queue& operator=(Queue&& other) noexcept;

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == kQueueCapacity; }
    std::size_t size() const { return count_; }
    void push(const SpeakerEntry& entry);
    SpeakerEntry pop();
    void clear() { head_ = count_ = 0; }

   private:
    std::pmr::memory_resource* memory_;
    SpeakerEntry* slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
  };

  static Queue newQueue(std::pmr::memory_resource* memory);
  void run();
  void dropAndSilence();

  Speaker& speaker_;
  std::pmr::memory_resource* memory_;
  const Audience audience_;

  mutable std::mutex mutex_;
  std::condition_variable work_;  // the player: entries queued, or quit
  std::condition_variable room_;  // playTune: an entry was taken
  std::condition_variable idle_;  // waitUntilSilent: the player fell silent
  Queue queue_;
  bool sounding_ = false;  // the player holds an entry or is finishing a run
  // Set by every stop: the player resumes the speaker before the next entry. Set at first too,
  // since the speaker may have been interrupted by an earlier player.
  bool resume_needed_ = true;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace klarwort
