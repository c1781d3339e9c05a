// SPDX-License-Identifier: MIT
// klarwort-ton: klarwort's speaker, in a program of its own so that klarwort itself needs no
// dynamic loading. klarwort starts it when the first tone is due and talks to it on its standard
// input; it plays through ALSA and ends when klarwort closes that.
#include <unistd.h>

#include "platform/alsa_speaker.h"
#include "platform/tone_program.h"

int main() {
  klarwort::AlsaSpeaker speaker;
  klarwort::serveTones(speaker, STDIN_FILENO);
  return 0;
}
