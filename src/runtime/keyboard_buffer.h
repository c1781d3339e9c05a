// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "platform/key_event.h"
#include "runtime/break_note.h"

namespace klarwort {

/// The type-ahead buffer: keys wait here in order from the keyboard hook (reader thread) until the
/// prompt (main flow) takes them. It has no fixed limit, so a pasted line arrives whole.
class KeyboardBuffer {
 public:
  /// Reader thread: appends a key.
  void push(const KeyEvent& event);
  /// Main flow: takes up to `max` waiting keys, oldest first; none when none waits.
  std::vector<KeyEvent> takeUpTo(std::size_t max);
  /// Main flow: puts keys it took but did not use back in front of those still waiting.
  void putBack(std::span<const KeyEvent> keys);
  /// Main flow: throws away every waiting key.
  void clear();
  bool empty() const;

  /// Main flow: blocks until a key waits or `note` is set, or the keyboard is gone; false when
  /// it ended because the keyboard is gone and neither holds. Each redraw asked for meanwhile
  /// runs `redraw` first, outside the lock, and the wait goes on.
  bool waitForKeyOr(const BreakNote& note, const std::function<void()>& redraw = {});
  /// Main flow: the same until `ready` holds; `ready` is looked at after each `wake`.
  bool waitUntil(const std::function<bool()>& ready, const std::function<void()>& redraw = {});
  /// Reader thread: wakes a running wait so that it looks at the note again.
  void wake();
  /// Reader thread: the terminal's size changed; the running wait, or else the next, returns to
  /// redraw the screen.
  void requestRedraw();
  /// Reader thread: the keyboard is gone (the terminal hung up). Every wait ends at once from now
  /// on; keys already waiting stay to be taken.
  void close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<KeyEvent> keys_;
  bool redraw_ = false;
  bool closed_ = false;
};

}  // namespace klarwort
