// SPDX-License-Identifier: MIT
#include "platform/alsa_library.h"

#include <dlfcn.h>

namespace klarwort {
namespace {

// Binds alsa-lib at run time: load runs open once and keeps its answer, and open fills a table of
// function pointers through resolve. The table is handed out only when every symbol was found, so
// callers need to test just the one pointer from load.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

const AlsaLibrary* open() {
  void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static AlsaLibrary library;
  AlsaLibrary& l = library;
  // The chain stops at the first missing symbol and leaves the later pointers null.
  const bool complete =
      resolve(handle, "snd_lib_error_set_handler", l.lib_error_set_handler) &&
      resolve(handle, "snd_config_update_free_global", l.config_update_free_global) &&
      resolve(handle, "snd_pcm_open", l.pcm_open) &&
      resolve(handle, "snd_pcm_set_params", l.pcm_set_params) &&
      resolve(handle, "snd_pcm_close", l.pcm_close) &&
      resolve(handle, "snd_pcm_writei", l.pcm_writei) &&
      resolve(handle, "snd_pcm_recover", l.pcm_recover) &&
      resolve(handle, "snd_pcm_state", l.pcm_state) &&
      resolve(handle, "snd_pcm_start", l.pcm_start) &&
      resolve(handle, "snd_pcm_delay", l.pcm_delay) &&
      resolve(handle, "snd_pcm_drop", l.pcm_drop) &&
      resolve(handle, "snd_pcm_prepare", l.pcm_prepare) &&
      resolve(handle, "snd_pcm_poll_descriptors_count", l.pcm_poll_descriptors_count) &&
      resolve(handle, "snd_pcm_poll_descriptors", l.pcm_poll_descriptors) &&
      resolve(handle, "snd_pcm_poll_descriptors_revents", l.pcm_poll_descriptors_revents);
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  // The handle stays open on this path because the pointers in the table lead into the library.
  return &library;
}

}  // namespace

const AlsaLibrary* AlsaLibrary::load() {
  // Initialised once even when threads race here; a null result is kept too, so a failed load is
  // not tried again.
  static const AlsaLibrary* const loaded = open();
  return loaded;
}

}  // namespace klarwort
