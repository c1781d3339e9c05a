// SPDX-License-Identifier: MIT
#include "runtime/keyboard_buffer.h"

#include <algorithm>

namespace klarwort {

void KeyboardBuffer::push(const KeyEvent& event) {
  {
    std::lock_guard lock(mutex_);
    keys_.push_back(event);
  }
  // Notifying after the lock is released lets the woken waiter take the mutex without blocking on
  // this thread.
  changed_.notify_all();
}

std::vector<KeyEvent> KeyboardBuffer::takeUpTo(std::size_t max) {
  std::lock_guard lock(mutex_);
  const std::size_t count = std::min(max, keys_.size());
  std::vector<KeyEvent> taken(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
  return taken;
}

void KeyboardBuffer::putBack(std::span<const KeyEvent> keys) {
  std::lock_guard lock(mutex_);
  // One block insert keeps the order: giving back A, B before a waiting C yields A, B, C.
  keys_.insert(keys_.begin(), keys.begin(), keys.end());
}

void KeyboardBuffer::clear() {
  std::lock_guard lock(mutex_);
  keys_.clear();
}

bool KeyboardBuffer::empty() const {
  std::lock_guard lock(mutex_);
  return keys_.empty();
}

bool KeyboardBuffer::waitForKeyOr(const BreakNote& note, const std::function<void()>& redraw) {
  // Looks at `keys_` directly because `waitUntil` already holds the mutex here; calling `empty()`
  // would lock it a second time.
  return waitUntil([&] { return !keys_.empty() || note.noted(); }, redraw);
}

// `ready` runs with the mutex held, so it must not call a member that locks; `redraw` runs without
// it and may.
bool KeyboardBuffer::waitUntil(const std::function<bool()>& ready,
                               const std::function<void()>& redraw) {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return redraw_ || closed_ || ready(); });
    // The redraw first: the screen is right before the wait ends or goes on.
    if (!redraw_) return ready();
    // Cleared before unlocking, so a size change during the redraw sets it again and gets its own
    // pass.
    redraw_ = false;
    lock.unlock();
    if (redraw) redraw();
    lock.lock();
  }
}

void KeyboardBuffer::wake() {
  // Taking the lock orders the wake after a waiter's look at the note, so none is lost.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void KeyboardBuffer::requestRedraw() {
  {
    std::lock_guard lock(mutex_);
    // A flag, not a count: two size changes before the waiter looks cause one redraw.
    redraw_ = true;
  }
  changed_.notify_all();
}

void KeyboardBuffer::close() {
  {
    std::lock_guard lock(mutex_);
    // Never reset, so later waits don't block; they return whatever `ready` says, after any
    // pending redraw.
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace klarwort
