// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

namespace klarwort {

/// The keys of a PC keyboard as the program tells them apart.
enum class Key : std::uint8_t {
  kCharacter,  ///< a key that yields `byte` (letters, digits, Ctrl+letter, Enter, Tab, Esc, ...)
  kEnter,
  kTab,
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kPageUp,
  kPageDown,
  kF1,  ///< kF1 + n - 1 is Fn, up to F12
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kShift,  ///< a modifier key alone
  kCtrl,
  kAlt,
  kBreak,  ///< Ctrl+Break (Ctrl+Pause, or SIGINT)
  kOther,  ///< any other key that yields no character
};

namespace modifier {
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kAlt = 2;
inline constexpr std::uint8_t kCtrl = 4;
}  // namespace modifier

/// One key going down (or up, where the terminal reports releases).
struct KeyEvent {
  Key key = Key::kOther;
  std::uint8_t modifiers = 0;
  /// The code page 437 byte the key yields, as the PC's keyboard would give it: Enter 0x0D,
  /// Backspace 0x08, Tab 0x09, Esc 0x1B, Ctrl+A 0x01, a-umlaut 0x84. None for keys such as F1,
  /// the arrows, Alt+letter or a character the code page lacks.
  std::optional<std::uint8_t> byte;
  /// For Alt with a letter or digit: that character (the key yields no byte then).
  char alt_character = 0;
  bool release = false;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace klarwort

namespace klarwort {

/// Where decoded keys go: the keyboard hook. Called on the reader thread.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void onKey(const KeyEvent& event) = 0;
  /// The terminal's size has changed.
  virtual void onResize() {}
  /// The terminal has hung up: no key comes any more.
  virtual void onKeyboardGone() {}
};

}  // namespace klarwort
