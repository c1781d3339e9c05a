// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/speaker.h"
#include "platform/speaker_interrupt.h"
#include "platform/tone_program.h"

namespace klarwort {

/// The speaker in a program of its own, the tone program, which plays through ALSA: this program
/// then needs neither alsa-lib nor dynamic loading. The tone program is started when the first
/// entry sounds, with a socket as its standard input, standard output and error on /dev/null and a
/// process group of its own, so that nothing it prints and no key on the terminal reaches it.
/// `sound` and `finish` return when the tone program answers that it has done them, so the timing
/// stays the tone program's speaker's. A tone program that cannot be started, or that ends,
/// leaves the speaker silent, and nothing is printed.
///
/// `sound`, `finish` and `resume` come from one thread that lives as long as the speaker: the
/// first `sound` starts the tone program from it, and its end counts there as the end of this
/// program.
class ToneProgramSpeaker final : public Speaker {
 public:
  /// A tone program that has not ended this long after its input was closed is killed.
  static constexpr std::chrono::milliseconds kEndWait{1000};

  /// `programs`: where the tone program may be, tried in turn; a relative path is taken from the
  /// directory of this process's executable.
  explicit ToneProgramSpeaker(std::vector<std::string> programs);
  /// Ends the tone program (its input closed, then killed after kEndWait) and reaps it. A capture
  /// file gets its header as the tone program closes the device.
  ~ToneProgramSpeaker() override;
  ToneProgramSpeaker(const ToneProgramSpeaker&) = delete;
  ToneProgramSpeaker& operator=(const ToneProgramSpeaker&) = delete;

  void sound(const SpeakerEntry& entry) override;
  void finish() override;
  void interrupt() override;
  void resume() override;

 private:
  enum class Program { kUnstarted, kRunning, kGone };
  enum class Room { kWait, kNone };

  bool ready();
  bool request(ToneRequest::Kind kind, const SpeakerEntry& entry);
  bool post(const ToneRequest& request, Room room);
  bool waitFor(short events);
  void dropHeld();
  void end();

  std::vector<std::string> programs_;
  Program program_ = Program::kUnstarted;
  std::atomic<pid_t> child_{-1};
  int channel_ = -1;
  SpeakerInterrupt interrupt_;
  bool drop_sent_ = false;  // the tone program was told to drop what it holds since the interrupt
  std::uint32_t sequence_ = 0;
};

}  // namespace klarwort
