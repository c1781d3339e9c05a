// SPDX-License-Identifier: MIT
#pragma once

#include <csignal>
#include <cstdint>

#include "platform/speaker.h"

namespace klarwort {

/// One request to the tone program: one message on a sequenced-packet socket, its standard input.
/// A sound or a finish is answered, once done, with its sequence number (a `ToneAnswer`); a resume
/// is not answered.
struct ToneRequest {
  enum Kind : std::uint32_t { kSound, kFinish, kResume };
  std::uint32_t kind = kSound;
  std::uint32_t sequence = 0;
  SpeakerEntry entry;
};
using ToneAnswer = std::uint32_t;

/// Interrupts the tone program's speaker. Sent to its main thread, which reads the requests, so it
/// is taken before any request sent after it; the program is started with it blocked, so one sent
/// before the handler is in place waits for it.
inline constexpr int kToneInterruptSignal = SIGUSR1;

/// The tone program's work: sounds on `speaker` what comes on `channel` and answers there, until
/// the channel's other end is closed. The end of the parent (of its thread that started this
/// process) interrupts the speaker, so nothing goes on sounding after it.
void serveTones(Speaker& speaker, int channel);

}  // namespace klarwort
