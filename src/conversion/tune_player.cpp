#include "conversion/tune_player.h"

#include <new>
#include <system_error>
#include <utility>

#include "platform/run_time_error.h"

namespace klarwort {
namespace {

// A note of length 16 at tempo 120 is worth 96000 / (120 * 16) units; normal articulation sounds
// 7/8 of it and keeps 1/8 silent; a unit lasts 1.5 ticks. Everything rounds down.
constexpr int kTempo = 120;
constexpr int kNoteLength = 16;
constexpr int kNoteUnits = 96000 / (kTempo * kNoteLength);
constexpr std::int32_t kToneTicks = kNoteUnits * 7 / 8 * 3 / 2;
constexpr std::int32_t kSilenceTicks = kNoteUnits / 8 * 3 / 2;
static_assert(kToneTicks == 64 && kSilenceTicks == 9);

// Octave 4 of the notation, C to B: the top octave's frequencies divided by 4, rounded half up.
constexpr std::int32_t kNoteFrequency[7] = {1047, 1175, 1319, 1397, 1568, 1760, 1976};

std::int32_t divisorOf(char letter) {
  static constexpr char kLetters[] = "CDEFGAB";
  for (int i = 0; i < 7; ++i) {
    if (kLetters[i] == letter) return static_cast<std::int32_t>(kTimerClock / kNoteFrequency[i]);
  }
  throw RunTimeError(error::kBadArgument);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

/// Reads a tune from left to right and hands each entry to `emit`. Raises 5 for anything the
/// completion tune does not use: other lengths, foreground play, octaves, tempo, pauses, sharps,
/// dots.
template <typename Emit>
void readTune(std::string_view tune, Emit emit) {
  std::size_t at = 0;
  auto next = [&]() -> char {
    while (at < tune.size() && tune[at] == ' ') ++at;
    return at < tune.size() ? upper(tune[at++]) : '\0';
  };
  bool lengthSet = false;
  bool background = false;
  for (char command = next(); command != '\0'; command = next()) {
    switch (command) {
      case 'L': {
        while (at < tune.size() && tune[at] == ' ') ++at;
        int length = 0;
        std::size_t digits = 0;
        for (; at < tune.size() && tune[at] >= '0' && tune[at] <= '9' && digits < 3; ++digits) {
          length = length * 10 + (tune[at++] - '0');
        }
        if (length != kNoteLength) throw RunTimeError(error::kBadArgument);
        lengthSet = true;
        break;
      }
      case 'M':
        if (next() != 'B') throw RunTimeError(error::kBadArgument);
        background = true;
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
        // Only background sixteenths are played; a note before "L16" and "MB" would need the
        // default length or foreground play.
        if (!lengthSet || !background) throw RunTimeError(error::kBadArgument);
        emit(SpeakerEntry{kToneTicks, divisorOf(command)});
        emit(SpeakerEntry{kSilenceTicks, 0});
        break;
      default: throw RunTimeError(error::kBadArgument);
    }
  }
}

}  // namespace

TunePlayer::Queue::Queue(std::pmr::memory_resource* memory)
    : memory_(memory),
      slots_(static_cast<SpeakerEntry*>(
          memory->allocate(kQueueCapacity * sizeof(SpeakerEntry), alignof(SpeakerEntry)))) {}

TunePlayer::Queue::~Queue() {
  if (slots_ != nullptr) {
    memory_->deallocate(slots_, kQueueCapacity * sizeof(SpeakerEntry), alignof(SpeakerEntry));
  }
}

TunePlayer::Queue::Queue(Queue&& other) noexcept
    : memory_(other.memory_),
      slots_(std::exchange(other.slots_, nullptr)),
      head_(other.head_),
      count_(std::exchange(other.count_, 0)) {}

TunePlayer::Queue& TunePlayer::Queue::operator=(Queue&& other) noexcept {
  Queue moved(std::move(other));
  std::swap(memory_, moved.memory_);
  std::swap(slots_, moved.slots_);
  std::swap(head_, moved.head_);
  std::swap(count_, moved.count_);
  return *this;
}

void TunePlayer::Queue::push(const SpeakerEntry& entry) {
  slots_[(head_ + count_) % kQueueCapacity] = entry;
  ++count_;
}

SpeakerEntry TunePlayer::Queue::pop() {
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
  // The whole tune is checked first, so that a refused tune queues nothing.
  std::size_t entries = 0;
  readTune(tune, [&](const SpeakerEntry&) { ++entries; });
  if (entries == 0 || audience_ == Audience::kNone) return;

  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&TunePlayer::run, this);
    } catch (const std::system_error&) {
      throw RunTimeError(error::kNoMemory);
    }
  }
  readTune(tune, [&](const SpeakerEntry& entry) {
    room_.wait(lock, [&] { return !queue_.full(); });
    queue_.push(entry);
    work_.notify_one();
  });
}

void TunePlayer::dropAndSilence() {
  queue_.clear();
  resumeNeeded_ = true;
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
  thread_.join();
  quit_ = false;
}

void TunePlayer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return quit_ || !queue_.empty(); });
    if (quit_) return;
    if (resumeNeeded_) {
      resumeNeeded_ = false;
      speaker_.resume();
    }
    const SpeakerEntry entry = queue_.pop();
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
