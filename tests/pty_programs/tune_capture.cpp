// SPDX-License-Identifier: MIT
// Plays the completion tune through the real speaker, the tone program, and ends when it is over.
// Run with ALSA_CONFIG_PATH pointing at a capture configuration to record what the speaker wrote.
//
// With the argument "stop" the tune is stopped right after its fourth entry (the silence after D)
// has been handed on, and then the tune "L16 MB A" is played.
#include <cstring>

#include "conversion/tune_player.h"
#include "platform/tone_program_speaker.h"

namespace {

/// Passes entries on to the real speaker and stops the tune after a given number of them.
class StoppingSpeaker final : public klarwort::Speaker {
 public:
  StoppingSpeaker(klarwort::Speaker& speaker, int stop_after)
      : speaker_(speaker), stop_after_(stop_after) {}
  void setPlayer(klarwort::TunePlayer& player) { player_ = &player; }

  void sound(const klarwort::SpeakerEntry& entry) override {
    speaker_.sound(entry);
    if (++entries_ == stop_after_) player_->stopTune();
  }
  void finish() override { speaker_.finish(); }
  void interrupt() override { speaker_.interrupt(); }
  void resume() override { speaker_.resume(); }

 private:
  klarwort::Speaker& speaker_;
  klarwort::TunePlayer* player_ = nullptr;
  int stop_after_;
  int entries_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool stop = argc > 1 && std::strcmp(argv[1], "stop") == 0;
  klarwort::ToneProgramSpeaker tones({KLARWORT_TONE_PROGRAM_FILE});
  StoppingSpeaker speaker(tones, stop ? 4 : 0);
  klarwort::TunePlayer player(speaker);
  speaker.setPlayer(player);
  player.playTune("L16 MB C D E F G A B C");
  player.waitUntilSilent();
  if (stop) {
    player.playTune("L16 MB A");
    player.waitUntilSilent();
  }
  return 0;
}
