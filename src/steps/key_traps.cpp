// SPDX-License-Identifier: MIT
#include "steps/key_traps.h"

#include <stdexcept>
#include <utility>

namespace klarwort {

// Carries a function-key press from the keyboard hook's thread to a handler run on the main flow.
// The hook only sets flags; the next step boundary calls in here, where a poll turns them into
// state changes and queues enabled traps, and at most one handler runs. A dispatched trap stays
// suspended until it is enabled again, and a press remembered meanwhile joins the queue at that
// moment. The boundary must outlive this object, which is its listener from construction to
// destruction.
KeyTraps::KeyTraps(StepBoundary& boundary) : boundary_(boundary) { boundary_.setListener(this); }

KeyTraps::~KeyTraps() {
  boundary_.setListener(nullptr);
  boundary_.setAttention(false);
}

void KeyTraps::armKeyTrap(Key key, TrapHandler handler) { trap(key).handler = std::move(handler); }

void KeyTraps::enableKeyTrap(Key key) {
  KeyTrap& t = trap(key);
  switch (t.state) {
    case TrapState::kOff:
    case TrapState::kSuspended: setState(t, TrapState::kEnabled); break;
    case TrapState::kSuspendedPending: enqueue(t); break;
    case TrapState::kEnabled:
    case TrapState::kQueued: break;
  }
}

void KeyTraps::pollKeyPresses() {
  for (KeyTrap& t : traps_) {
    // One exchange, so that a press the hook notes meanwhile is either taken here or left set
    // for the next poll (the hook sets pollNeeded after the flag).
    if (!t.pressed.exchange(false, std::memory_order_acq_rel)) continue;
    switch (t.state) {
      case TrapState::kEnabled: enqueue(t); break;
      case TrapState::kSuspended: setState(t, TrapState::kSuspendedPending); break;
      case TrapState::kOff:  // the hook does not take the key then
      case TrapState::kQueued:
      case TrapState::kSuspendedPending: break;
    }
  }
}

void KeyTraps::checkKeyTraps() {
  // Polling comes first, so that a press just taken can be dispatched at this same boundary.
  if (boundary_.takePollNeeded()) pollKeyPresses();
  if (queued_ == 0) return;
  // Returning before the queue is touched keeps the trap queued and attention set, so later
  // boundaries check again.
  if (error_exit_running_ || program_ending_) return;

  KeyTrap& first = *queue_[0];
  queue_[0] = queue_[1];
  queue_[1] = nullptr;
  --queued_;
  // The trap leaves the queue and is suspended before its handler runs, because a handler that
  // throws never comes back here.
  setState(first, TrapState::kSuspended);
  updateAttention();
  // A copy, so that a handler may arm its own trap again while it runs.
  const TrapHandler handler = first.handler;
  handler();
}

bool KeyTraps::watches(Key key) const {
  const KeyTrap* t = find(key);
  return t != nullptr && t->watched.load(std::memory_order_acquire);
}

void KeyTraps::notePress(Key key) {
  KeyTrap* t = find(key);
  if (t == nullptr) return;
  // The press is stored before pollNeeded is raised; the other way round, a poll in between would
  // clear pollNeeded and leave the press unseen until another poll.
  t->pressed.store(true, std::memory_order_release);
  boundary_.notePollNeeded();
}

void KeyTraps::atStep(const char* step) {
  if (observer_) observer_(step);
  checkKeyTraps();
}

void KeyTraps::setStepObserver(std::function<void(const char*)> observer) {
  observer_ = std::move(observer);
  updateAttention();
}

std::vector<Key> KeyTraps::queuedKeys() const {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < queued_; ++i) keys.push_back(queue_[i]->key);
  return keys;
}

KeyTrap* KeyTraps::find(Key key) {
  for (KeyTrap& t : traps_) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

const KeyTrap* KeyTraps::find(Key key) const {
  for (const KeyTrap& t : traps_) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

KeyTrap& KeyTraps::trap(Key key) {
  KeyTrap* t = find(key);
  if (t == nullptr) throw std::invalid_argument("only F2 and F3 have key traps");
  return *t;
}

const KeyTrap& KeyTraps::trap(Key key) const {
  const KeyTrap* t = find(key);
  if (t == nullptr) throw std::invalid_argument("only F2 and F3 have key traps");
  return *t;
}

void KeyTraps::setState(KeyTrap& t, TrapState state) {
  t.state = state;
  t.watched.store(isEnabled(state), std::memory_order_release);
}

void KeyTraps::enqueue(KeyTrap& t) {
  setState(t, TrapState::kQueued);
  // There is no bounds check: callers pass only traps that are not queued yet, so the two places
  // are enough.
  queue_[queued_++] = &t;
  updateAttention();
}

void KeyTraps::updateAttention() { boundary_.setAttention(queued_ != 0 || observer_ != nullptr); }

}  // namespace klarwort
