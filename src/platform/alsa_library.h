// SPDX-License-Identifier: MIT
#pragma once

#include <alsa/asoundlib.h>

namespace klarwort {

/// The parts of alsa-lib the speaker uses, loaded when the first tone is due rather than at every
/// start: most runs sound nothing, and without the library the tune is silent while the program
/// runs as ever.
struct AlsaLibrary {
  decltype(&snd_lib_error_set_handler) lib_error_set_handler;
  decltype(&snd_config_update_free_global) config_update_free_global;
  decltype(&snd_pcm_open) pcm_open;
  decltype(&snd_pcm_set_params) pcm_set_params;
  decltype(&snd_pcm_close) pcm_close;
  decltype(&snd_pcm_writei) pcm_writei;
  decltype(&snd_pcm_recover) pcm_recover;
  decltype(&snd_pcm_state) pcm_state;
  decltype(&snd_pcm_start) pcm_start;
  decltype(&snd_pcm_delay) pcm_delay;
  decltype(&snd_pcm_drop) pcm_drop;
  decltype(&snd_pcm_prepare) pcm_prepare;
  decltype(&snd_pcm_poll_descriptors_count) pcm_poll_descriptors_count;
  decltype(&snd_pcm_poll_descriptors) pcm_poll_descriptors;
  decltype(&snd_pcm_poll_descriptors_revents) pcm_poll_descriptors_revents;

  /// The library, loaded at the first call; null when it or one of its parts cannot be had. It
  /// stays loaded until the process ends.
  static const AlsaLibrary* load();
};

}  // namespace klarwort
