// SPDX-License-Identifier: MIT
#include "platform/key_codes.h"

#include "platform/ascii.h"
#include "platform/cp437.h"

namespace klarwort {
namespace {

KeyEvent keyEvent(Key key, std::uint8_t modifiers, std::optional<std::uint8_t> byte = {}) {
  return KeyEvent{.key = key, .modifiers = modifiers, .byte = byte};
}

// The byte of Ctrl with a text key, where the PC has one.
std::optional<std::uint8_t> controlByteOf(char32_t c) {
  // The low five bits are the same in both cases: 'c' (0x63) and 'C' (0x43) each give 0x03.
  if (isAsciiLetter(c)) return static_cast<std::uint8_t>(c & 0x1F);
  switch (c) {
    case '@':
    case '2':
    case ' ': return 0x00;
    case '[': return 0x1B;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    case '^':
    case '6': return 0x1E;
    case '_':
    case '-': return 0x1F;
    default: return std::nullopt;
  }
}

}  // namespace

std::uint8_t modifiersOf(int parameter) {
  // Values below 1 must stop here: 0 - 1 has every bit set and would read as Shift, Alt and Ctrl
  // together. A parameter of 6 gives 5, which is Shift with Ctrl.
  if (parameter < 1) return 0;
  return static_cast<std::uint8_t>((parameter - 1) &
                                   (modifier::kShift | modifier::kAlt | modifier::kCtrl));
}

KeyEvent otherKey() { return KeyEvent{}; }

KeyEvent characterKey(std::uint8_t byte, std::uint8_t modifiers) {
  return keyEvent(Key::kCharacter, modifiers, byte);
}

KeyEvent withAlt(KeyEvent event) {
  event.modifiers |= modifier::kAlt;
  // The character is worked out from the byte, so this has to come before the reset below.
  if (event.key == Key::kCharacter && event.byte) {
    const std::uint8_t byte = *event.byte;
    if (isAsciiAlnum(byte)) {
      event.alt_character = static_cast<char>(byte);
    } else if ((event.modifiers & modifier::kCtrl) && byte >= 0x01 && byte <= 0x1A) {
      // Ctrl has already turned the letter into a control byte: for Ctrl+Alt+C, 0x03 becomes 'a' +
      // 3 - 1, which is 'c'. The case is lost by then, so the letter is always lower case.
      event.alt_character = static_cast<char>('a' + byte - 1);
    }
  }
  event.byte.reset();
  return event;
}

KeyEvent namedKey(Key key, std::uint8_t modifiers) {
  KeyEvent event = keyEvent(key, modifiers);
  switch (key) {
    case Key::kEnter: event.byte = 0x0D; break;
    case Key::kBackspace: event.byte = 0x08; break;
    case Key::kEscape: event.byte = 0x1B; break;
    case Key::kTab:
      if (!(modifiers & modifier::kShift)) event.byte = 0x09;
      break;
    default: break;
  }
  // Comes after the switch, which sets the byte without regard to Alt.
  if (modifiers & modifier::kAlt) event.byte.reset();
  return event;
}

KeyEvent controlKey(std::uint8_t byte) {
  switch (byte) {
    case 0x08: return namedKey(Key::kBackspace, modifier::kCtrl);  // Ctrl+Backspace, Ctrl+H
    case 0x09: return namedKey(Key::kTab, 0);
    case 0x0D: return namedKey(Key::kEnter, 0);
    case 0x1B: return namedKey(Key::kEscape, 0);
    case 0x7F: return namedKey(Key::kBackspace, 0);
    default:
      return characterKey(byte, modifier::kCtrl);  // Ctrl+A 0x01 ... Ctrl+_ 0x1F, Ctrl+2 0x00
  }
}

KeyEvent textKey(char32_t c, std::uint8_t modifiers) {
  KeyEvent event = keyEvent(Key::kCharacter, modifiers);
  if (modifiers & modifier::kCtrl) {
    // A character without a control byte, such as '5', leaves the event with no byte; it does not
    // fall back to the plain character.
    event.byte = controlByteOf(c);
  } else if (auto byte = cp437FromUnicode(c)) {
    event.byte = *byte;
  }
  // Comes last because withAlt reads the byte set above: Alt+a ends with alt_character 'a' and no
  // byte.
  return (modifiers & modifier::kAlt) ? withAlt(event) : event;
}

}  // namespace klarwort
