// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/key_event.h"

namespace klarwort::testing {

/// A key that yields `byte`.
inline KeyEvent byteKey(std::uint8_t byte, std::uint8_t modifiers = 0) {
  KeyEvent event;
  event.key = Key::kCharacter;
  event.byte = byte;
  event.modifiers = modifiers;
  return event;
}

/// Ctrl with a letter, as the keyboard gives it: the letter's control byte.
inline KeyEvent ctrl(char letter) {
  return byteKey(static_cast<std::uint8_t>(letter & 0x1F), modifier::kCtrl);
}

/// A key that yields no byte (a cursor key, a function key, a modifier alone).
inline KeyEvent namedKey(Key key, std::uint8_t modifiers = 0) {
  KeyEvent event;
  event.key = key;
  event.modifiers = modifiers;
  return event;
}

inline KeyEvent altLetter(char c) {
  KeyEvent event;
  event.key = Key::kCharacter;
  event.modifiers = modifier::kAlt;
  event.alt_character = c;
  return event;
}

/// Keys as typed: one byte key per byte.
inline std::vector<KeyEvent> typed(std::string_view bytes) {
  std::vector<KeyEvent> keys;
  for (char c : bytes) keys.push_back(byteKey(static_cast<std::uint8_t>(c)));
  return keys;
}

/// A script of keys built from pieces: `script({typed("ab"), {namedKey(Key::kLeft)}})`.
inline std::vector<KeyEvent> script(std::initializer_list<std::vector<KeyEvent>> pieces) {
  std::vector<KeyEvent> keys;
  for (const auto& piece : pieces) keys.insert(keys.end(), piece.begin(), piece.end());
  return keys;
}

}  // namespace klarwort::testing
