// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/key_event.h"

namespace klarwort {

/// How a sequence begins: ESC [ (CSI), ESC O (SS3), or the Linux console's ESC [ [.
enum class Intro : std::uint8_t { kCsi, kSs3, kLinux };

/// One sequence that names a key.
struct SequenceRow {
  Intro intro;
  int number;  // the first parameter of `~` and `u` forms; 0 for forms that end in a letter
  char final;
  Key key;
  std::uint8_t modifiers;  // what the form itself implies (rxvt's Shift and Ctrl forms)
};

/// Every sequence that names a key, whatever terminal sends it.
std::span<const SequenceRow> keySequences();

/// The row of a sequence; none when the sequence names no key.
const SequenceRow* findSequence(Intro intro, int number, char final);

/// rxvt's finals `$` `^` `@` stand for `~` with Shift, Ctrl or Ctrl+Shift: those modifiers;
/// none for any other final.
std::optional<std::uint8_t> rxvtFinalModifiers(char final);

/// The kitty code of Pause: with Ctrl it is Ctrl+Break.
inline constexpr int kPauseCode = 57362;

/// The character a keypad key types with NumLock on, by its kitty code (57399 to 57416); none
/// for any other code and for the keypad keys that type nothing.
std::optional<char> keypadCharacter(int code);

}  // namespace klarwort
