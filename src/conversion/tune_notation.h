// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

#include "platform/speaker.h"

namespace klarwort {

/// The tone and silence entries of a tune of the music notation, read from left to right: blanks,
/// "L16", "MB" and the note letters C D E F G A B in either case, each note a sixteenth at tempo
/// 120 with normal articulation. Raises 5 for anything the completion tune does not use: other
/// lengths, foreground play, octaves, tempo, pauses, sharps, dots.
std::vector<SpeakerEntry> readTune(std::string_view tune);

}  // namespace klarwort
