// SPDX-License-Identifier: MIT
#include "platform/alsa_speaker.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/alsa_library.h"

namespace klarwort {
namespace {

constexpr std::int16_t kAmplitude = 8000;         // about -12 dBFS: a full-scale square is harsh
constexpr std::int64_t kChunkFrames = 480;        // 10 ms between looks at the stop flag
constexpr unsigned kLatencyMicroseconds = 50000;  // what the device holds ahead of the ear
constexpr int kStuckDeviceMilliseconds = 1000;    // no room for this long: the device is gone
constexpr int kMaxDeviceDescriptors = 8;
// At or below this divisor the tone lies above half the sample rate: inaudible and aliased.
constexpr std::int32_t kHighestUnplayableDivisor = 2 * kTimerClock / AlsaSpeaker::kRate;

void quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

AlsaSpeaker::AlsaSpeaker() = default;

AlsaSpeaker::~AlsaSpeaker() {
  if (pcm_ != nullptr) alsa_->pcm_close(pcm_);
  if (alsa_ != nullptr) alsa_->config_update_free_global();
}

bool AlsaSpeaker::ready() {
  if (device_ != Device::kUnopened) return device_ == Device::kOpen;
  device_ = Device::kAbsent;
  // Without the wake-up a stop could not end a wait at once; better no sound than a late stop.
  if (!interrupt_.usable()) return false;
  alsa_ = AlsaLibrary::load();
  if (alsa_ == nullptr) return false;
  alsa_->lib_error_set_handler(quiet);
  if (alsa_->pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    pcm_ = nullptr;
    return false;
  }
  if (alsa_->pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                            static_cast<unsigned>(kRate), 1, kLatencyMicroseconds) < 0) {
    giveUp();
    return false;
  }
  device_ = Device::kOpen;
  return true;
}

void AlsaSpeaker::sound(const SpeakerEntry& entry) {
  if (interrupt_.raised()) {
    silence();
    return;
  }
  if (!ready()) return;

  const std::int64_t first = samplePosition(run_ticks_);
  run_ticks_ += entry.ticks;
  const std::int64_t end = samplePosition(run_ticks_);
  const std::int64_t divisor = entry.divisor;
  const bool audible = divisor > kHighestUnplayableDivisor;

  std::int16_t chunk[kChunkFrames];
  for (std::int64_t at = first; at < end;) {
    const std::int64_t frames = std::min(kChunkFrames, end - at);
    for (std::int64_t k = 0; k < frames; ++k) {
      std::int16_t level = 0;
      if (audible) {
        // Half periods since the entry began: i * 2C / (R * d), exact in integers.
        const std::int64_t half_periods = (at + k - first) * 2 * kTimerClock / (kRate * divisor);
        level = half_periods % 2 == 0 ? kAmplitude : -kAmplitude;
      }
      chunk[k] = level;
    }
    if (!write(chunk, frames)) return;
    at += frames;
  }
}

void AlsaSpeaker::finish() {
  if (!interrupt_.raised() && device_ == Device::kOpen && written_) {
    // A tune shorter than the buffer has not started yet.
    if (alsa_->pcm_state(pcm_) == SND_PCM_STATE_PREPARED) alsa_->pcm_start(pcm_);
    snd_pcm_sframes_t delay = 0;
    if (alsa_->pcm_delay(pcm_, &delay) == 0 && delay > 0) waitFrames(delay);
  }
  silence();
}

void AlsaSpeaker::interrupt() { interrupt_.raise(); }

void AlsaSpeaker::resume() {
  // An interrupt that came between two entries has not been acted on yet.
  silence();
  interrupt_.lower();
}

bool AlsaSpeaker::write(const std::int16_t* samples, std::int64_t frames) {
  while (frames > 0) {
    if (interrupt_.raised()) {
      silence();
      return false;
    }
    const snd_pcm_sframes_t written =
        alsa_->pcm_writei(pcm_, samples, static_cast<snd_pcm_uframes_t>(frames));
    if (written == -EAGAIN) {
      if (!waitForRoom()) return false;
      continue;
    }
    if (written < 0) {
      // Underrun or suspend; anything else means the device is gone.
      if (alsa_->pcm_recover(pcm_, static_cast<int>(written), 1) < 0) {
        giveUp();
        return false;
      }
      continue;
    }
    written_ = true;
    samples += written;
    frames -= written;
  }
  return true;
}

bool AlsaSpeaker::waitForRoom() {
  pollfd fds[1 + kMaxDeviceDescriptors];
  fds[0] = {interrupt_.fd(), POLLIN, 0};
  const int count = alsa_->pcm_poll_descriptors_count(pcm_);
  if (count <= 0 || count > kMaxDeviceDescriptors ||
      alsa_->pcm_poll_descriptors(pcm_, fds + 1, static_cast<unsigned>(count)) != count) {
    giveUp();
    return false;
  }
  const int ready = poll(fds, 1 + static_cast<nfds_t>(count), kStuckDeviceMilliseconds);
  if (ready == 0 || (ready < 0 && errno != EINTR)) {
    giveUp();
    return false;
  }
  if (ready > 0 && (fds[0].revents & POLLIN) != 0)
    interrupt_.drain();  // the caller looks at the flag
  unsigned short events = 0;
  if (ready > 0 &&
      alsa_->pcm_poll_descriptors_revents(pcm_, fds + 1, static_cast<unsigned>(count), &events) ==
          0 &&
      (events & (POLLHUP | POLLNVAL)) != 0) {
    giveUp();
    return false;
  }
  return true;
}

void AlsaSpeaker::waitFrames(std::int64_t frames) {
  pollfd wake = {interrupt_.fd(), POLLIN, 0};
  const std::int64_t milliseconds = (frames * 1000 + kRate - 1) / kRate;
  if (poll(&wake, 1, static_cast<int>(std::min<std::int64_t>(milliseconds, 10000))) > 0) {
    interrupt_.drain();
  }
}

void AlsaSpeaker::silence() {
  if (device_ == Device::kOpen && written_) {
    alsa_->pcm_drop(pcm_);
    if (alsa_->pcm_prepare(pcm_) < 0) giveUp();
  }
  written_ = false;
  run_ticks_ = 0;
}

void AlsaSpeaker::giveUp() {
  if (pcm_ != nullptr) alsa_->pcm_close(pcm_);
  pcm_ = nullptr;
  device_ = Device::kAbsent;
  written_ = false;
}

}  // namespace klarwort
