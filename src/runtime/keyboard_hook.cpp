// SPDX-License-Identifier: MIT
#include "runtime/keyboard_hook.h"

namespace klarwort {

void KeyboardHook::onKey(const KeyEvent& event) {
  if (event.release) return;
  take(event);
  // Only once the key is taken: the steps after a key wait see the trap or the key that ended it.
  if (awaiting_press_.exchange(false)) buffer_.wake();
}

void KeyboardHook::take(const KeyEvent& event) {
  switch (event.key) {
    case Key::kF2:
    case Key::kF3:
      // Whatever Shift, Ctrl or Alt is held: a watched trap key never reaches a reader.
      if (traps_.watches(event.key)) {
        traps_.notePress(event.key);
        return;
      }
      break;
    case Key::kBreak:
      break_note_.note();
      buffer_.wake();
      return;
    case Key::kShift:
    case Key::kCtrl:
    case Key::kAlt: return;
    default: break;
  }
  buffer_.push(event);
}

void KeyboardHook::onResize() { buffer_.requestRedraw(); }

void KeyboardHook::onKeyboardGone() { buffer_.close(); }

void KeyboardHook::waitForKey() {
  if (keyboard_ == Keyboard::kAbsent) return;
  awaiting_press_.store(true);
  if (wait_observer_) wait_observer_();
  buffer_.waitUntil([this] { return !awaiting_press_.load(); }, redraw_);
  awaiting_press_.store(false);
}

}  // namespace klarwort
