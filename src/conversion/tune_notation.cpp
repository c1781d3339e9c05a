// SPDX-License-Identifier: MIT
#include "conversion/tune_notation.h"

#include "platform/ascii.h"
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

}  // namespace

std::vector<SpeakerEntry> readTune(std::string_view tune) {
  std::vector<SpeakerEntry> entries;
  std::size_t at = 0;
  auto next = [&]() -> char {
    while (at < tune.size() && tune[at] == ' ') ++at;
    return at < tune.size() ? upperAscii(tune[at++]) : '\0';
  };
  bool length_set = false;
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
        length_set = true;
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
        if (!length_set || !background) throw RunTimeError(error::kBadArgument);
        entries.push_back(SpeakerEntry{kToneTicks, divisorOf(command)});
        entries.push_back(SpeakerEntry{kSilenceTicks, 0});
        break;
      default: throw RunTimeError(error::kBadArgument);
    }
  }
  return entries;
}

}  // namespace klarwort
