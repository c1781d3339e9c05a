// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "platform/key_event.h"

namespace klarwort {

/// Shift, Alt and Ctrl from a modifier parameter (1 + bits). Meta, Super, Hyper and kitty's
/// CapsLock/NumLock bits are dropped: a PC keyboard has none of them.
std::uint8_t modifiersOf(int parameter);

/// A key that yields no character.
KeyEvent otherKey();
/// A key that yields `byte`.
KeyEvent characterKey(std::uint8_t byte, std::uint8_t modifiers = 0);
/// The key with Alt: Alt takes the byte away; with a letter or digit the PC still tells which one
/// it was.
KeyEvent withAlt(KeyEvent event);
/// A key from the sequence table, with the byte the PC gives for it.
KeyEvent namedKey(Key key, std::uint8_t modifiers);
/// A single byte below 0x20, or 0x7F, as sent without any protocol.
KeyEvent controlKey(std::uint8_t byte);
/// A key that types the character `c` (in Unicode), with modifiers.
KeyEvent textKey(char32_t c, std::uint8_t modifiers);

}  // namespace klarwort
