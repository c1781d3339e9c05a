// SPDX-License-Identifier: MIT
#pragma once

#include "platform/key_event.h"

namespace klarwort {

/// What the keyboard hook and the prompt ask of the function-key traps.
class TrappedKeys {
 public:
  virtual ~TrappedKeys() = default;
  /// Reader thread: true while the key (F2 or F3, whatever modifiers) has a trap that is not off.
  virtual bool watches(Key key) const = 0;
  /// Reader thread: notes a press of a watched key (its pressed flag, then pollNeeded).
  virtual void notePress(Key key) = 0;
  /// Main flow: the prompt's key poll point records the presses made at the prompt.
  virtual void pollKeyPresses() = 0;
};

}  // namespace klarwort
