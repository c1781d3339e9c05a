// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "platform/key_event.h"
#include "runtime/keyboard_buffer.h"
#include "steps/trapped_keys.h"

namespace klarwort {

/// Whether there is a keyboard at all (a controlling terminal).
enum class Keyboard { kPresent, kAbsent };

/// The keyboard hook: sees every decoded key before anything reads it. A press ends a running key
/// wait; a watched F2 or F3 is taken and noted; Ctrl+Break is noted; releases and modifier keys
/// alone stop here; every other key goes to the type-ahead buffer.
class KeyboardHook final : public KeySink {
 public:
  /// `redraw` brings the screen back, on the main flow, after each change of the terminal's size
  /// during a key wait.
  KeyboardHook(KeyboardBuffer& buffer, BreakNote& break_note, TrappedKeys& traps,
               Keyboard keyboard = Keyboard::kPresent, std::function<void()> redraw = {})
      : buffer_(buffer),
        break_note_(break_note),
        traps_(traps),
        keyboard_(keyboard),
        redraw_(std::move(redraw)) {}

  /// Reader thread.
  void onKey(const KeyEvent& event) override;
  /// Reader thread: the running wait, or else the next, redraws the screen.
  void onResize() override;
  /// Reader thread: a running key wait ends, and so does every later one at once.
  void onKeyboardGone() override;

  /// Main flow: waits until the hook sees a key go down; keys already waiting and releases do not
  /// count, and nothing is taken from the buffer. Returns at once when there is no keyboard, or
  /// no more (the terminal hung up).
  void waitForKey();
  /// True while a key wait runs and no key has gone down yet.
  bool waitsForKey() const { return awaiting_press_.load(); }
  /// Tests: runs when a key wait begins, once the hook takes presses for it, so that a key fed to
  /// `onKey` from there ends the wait at once. An empty function removes it.
  void setWaitObserver(std::function<void()> observer) { wait_observer_ = std::move(observer); }

 private:
  // A press: noted as a trap or Ctrl+Break, dropped, or put in the buffer.
  void take(const KeyEvent& event);

  KeyboardBuffer& buffer_;
  BreakNote& break_note_;
  TrappedKeys& traps_;
  const Keyboard keyboard_;
  const std::function<void()> redraw_;
  /// Set by `waitForKey`, cleared by the hook at the next press.
  std::atomic<bool> awaiting_press_{false};
  std::function<void()> wait_observer_;
};

}  // namespace klarwort
