// SPDX-License-Identifier: MIT
#include "runtime/text_store.h"

#include "platform/run_time_error.h"

namespace klarwort {

// The out-of-line part of the room accounting, in which a refused request throws before the count
// changes.
void TextStore::raiseNoRoom() { throw RunTimeError(error::kNoTextRoom); }

void TextStore::takeBlock(std::int32_t bytes) {
  if (bytes > free_) throw RunTimeError(error::kNoMemory);
  free_ -= bytes;
}

TextStore the_text_store;

}  // namespace klarwort
