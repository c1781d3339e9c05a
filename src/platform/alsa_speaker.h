// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "platform/speaker.h"
#include "platform/speaker_interrupt.h"

// The library's own declaration, so that its header stays out of ours.
// NOLINTNEXTLINE(bugprone-reserved-identifier, readability-identifier-naming)
typedef struct _snd_pcm snd_pcm_t;

namespace klarwort {

struct AlsaLibrary;

/// The speaker on ALSA's "default" device, which reaches PipeWire and PulseAudio on desktops: a
/// square wave at kTimerClock / divisor Hz, 48000 frames a second, mono. alsa-lib is loaded and the
/// device opened when the first entry sounds; without either the speaker stays silent and prints
/// nothing (alsa-lib's own messages are silenced before its first call). One per process: at the
/// end it frees alsa-lib's global configuration.
class AlsaSpeaker final : public Speaker {
 public:
  static constexpr std::int64_t kRate = 48000;

  AlsaSpeaker();
  /// Closes the device (a capture file gets its header only then).
  ~AlsaSpeaker() override;
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

  void sound(const SpeakerEntry& entry) override;
  void finish() override;
  void interrupt() override;
  void resume() override;

  /// The first sample of tick `ticks` of a run: exact, so no run drifts however long it is.
  static constexpr std::int64_t samplePosition(std::int64_t ticks) {
    return ticks * kRate * kTickDivisor / kTimerClock;
  }

 private:
  enum class Device { kUnopened, kOpen, kAbsent };

  bool ready();
  bool write(const std::int16_t* samples, std::int64_t frames);
  bool waitForRoom();
  void waitFrames(std::int64_t frames);
  void silence();
  void giveUp();

  Device device_ = Device::kUnopened;
  const AlsaLibrary* alsa_ = nullptr;  // loaded when the device is first opened
  snd_pcm_t* pcm_ = nullptr;
  SpeakerInterrupt interrupt_;
  std::int64_t run_ticks_ = 0;  // ticks handed on since the run began
  bool written_ = false;        // samples handed on since the device was last silenced
};

}  // namespace klarwort
