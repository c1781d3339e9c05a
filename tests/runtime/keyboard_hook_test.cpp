// SPDX-License-Identifier: MIT
#include "runtime/keyboard_hook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "runtime/key_input.h"
#include "runtime/keyboard_buffer.h"
#include "support/key_script.h"

namespace klarwort {
namespace {

using testing::byteKey;
using testing::namedKey;
using testing::typed;

/// Traps that watch the keys they are told to and record the presses noted.
class FakeTraps final : public TrappedKeys {
 public:
  bool watches(Key key) const override { return watched.count(key) != 0; }
  void notePress(Key key) override {
    noted.push_back(key);
    // Reads the wait state from inside notePress, while onKey is still at work. A true entry
    // therefore proves that the trap was recorded before the wait was let go.
    if (hook != nullptr) noted_during_wait.push_back(hook->waitsForKey());
  }
  void pollKeyPresses() override { ++polls; }

  std::set<Key> watched;
  std::vector<Key> noted;
  int polls = 0;
  // With a hook: for each press noted, whether its key wait was still running then.
  const KeyboardHook* hook = nullptr;
  std::vector<bool> noted_during_wait;
};

// Empties the buffer as it reads it, since takeUpTo removes what it returns. The limit is far
// above the number of keys used here, so one call gets them all.
std::vector<KeyEvent> drain(KeyboardBuffer& buffer) { return buffer.takeUpTo(100000); }

/// Waits for the hook's key wait to begin, so that a key sent afterwards is pressed during it.
void untilWaiting(const KeyboardHook& hook) {
  while (!hook.waitsForKey()) std::this_thread::yield();
}

// The hook is built from the three members above it, so it has to stay declared last: members are
// constructed in declaration order and destroyed in reverse.
struct HookFixture {
  KeyboardBuffer buffer;
  BreakNote break_note;
  FakeTraps traps;
  KeyboardHook hook{buffer, break_note, traps};
};

TEST(KeyboardHook, TakesWatchedTrapKeysWhateverModifiersAndPassesTheRestOn) {
  HookFixture f;
  f.hook.onKey(namedKey(Key::kF3));
  f.hook.onKey(namedKey(Key::kF2, modifier::kShift));
  EXPECT_EQ(drain(f.buffer).size(), 2u);  // no trap on: ordinary keys
  EXPECT_TRUE(f.traps.noted.empty());

  f.traps.watched = {Key::kF3};
  f.hook.onKey(namedKey(Key::kF3, modifier::kShift));
  f.hook.onKey(namedKey(Key::kF3, modifier::kCtrl | modifier::kAlt));
  f.hook.onKey(namedKey(Key::kF2));
  f.hook.onKey(namedKey(Key::kF4));
  // Two presses give two entries. The key alone decides whether a trap takes it, so Shift+F3 and
  // Ctrl+Alt+F3 are both noted as plain F3.
  EXPECT_EQ(f.traps.noted, (std::vector<Key>{Key::kF3, Key::kF3}));
  EXPECT_EQ(drain(f.buffer), (std::vector<KeyEvent>{namedKey(Key::kF2), namedKey(Key::kF4)}));
}

TEST(KeyboardHook, ReleasesModifiersAloneAndCtrlBreakNeverReachTheBuffer) {
  HookFixture f;
  f.traps.watched = {Key::kF2, Key::kF3};
  // byteKey makes a press, so the release flag has to be set by hand to get the event for letting
  // the key go.
  KeyEvent release = byteKey('a');
  release.release = true;
  KeyEvent f3_release = namedKey(Key::kF3);
  f3_release.release = true;
  f.hook.onKey(release);
  f.hook.onKey(f3_release);
  f.hook.onKey(namedKey(Key::kShift));
  f.hook.onKey(namedKey(Key::kCtrl));
  f.hook.onKey(namedKey(Key::kAlt));
  // Checked before Ctrl+Break is sent, so the note found further down can come from no other key
  // of this test.
  EXPECT_FALSE(f.break_note.noted());
  f.hook.onKey(namedKey(Key::kBreak, modifier::kCtrl));
  EXPECT_TRUE(f.buffer.empty());
  EXPECT_TRUE(f.traps.noted.empty());  // a release of a trap key is no press
  // take returns the note and clears it in one go, which is why noted is false right afterwards.
  EXPECT_TRUE(f.break_note.take());
  EXPECT_FALSE(f.break_note.noted());
}

TEST(KeyboardHook, KeyWaitEndsOnlyAtAPressMadeDuringIt) {
  HookFixture f;
  f.hook.onKey(byteKey('a'));  // typed before the wait: does not end it
  std::thread waiter([&] { f.hook.waitForKey(); });
  untilWaiting(f.hook);
  KeyEvent release = byteKey('b');
  release.release = true;
  f.hook.onKey(release);
  // onKey has returned by now, so a release that ended the wait would already show here.
  EXPECT_TRUE(f.hook.waitsForKey());
  f.hook.onKey(namedKey(Key::kShift));
  waiter.join();
  EXPECT_FALSE(f.hook.waitsForKey());
  // Shift alone ended the wait and left the buffer as it was.
  EXPECT_EQ(drain(f.buffer), typed("a"));
}

TEST(KeyboardHook, KeyThatEndsAWaitStaysInTheBufferUnlessATrapTakesIt) {
  HookFixture f;
  f.traps.watched = {Key::kF2};
  std::thread first([&] { f.hook.waitForKey(); });
  untilWaiting(f.hook);
  f.hook.onKey(byteKey(0x0D));
  first.join();
  std::thread second([&] { f.hook.waitForKey(); });
  untilWaiting(f.hook);
  f.hook.onKey(namedKey(Key::kF2));
  second.join();
  // The first wait's Enter is still in the buffer, as neither the wait nor the hook consumes it.
  // F2 ended the second wait as well but went to the traps instead.
  EXPECT_EQ(drain(f.buffer), typed("\r"));
  EXPECT_EQ(f.traps.noted, (std::vector<Key>{Key::kF2}));
}

// The steps after a key wait look for the trap or the key that ended it: both are taken before
// the wait ends, never after.
TEST(KeyboardHook, WhatEndsAKeyWaitIsTakenBeforeTheWaitEnds) {
  HookFixture f;
  f.traps.watched = {Key::kF3};
  f.traps.hook = &f.hook;
  std::thread trapped([&] { f.hook.waitForKey(); });
  untilWaiting(f.hook);
  f.hook.onKey(namedKey(Key::kF3));
  trapped.join();
  EXPECT_EQ(f.traps.noted_during_wait, std::vector<bool>{true});

  // A plain bool is enough: the thread writes it before it ends, and the test reads it only after
  // join. F3 went to the traps, so the buffer is empty until 'q' arrives.
  bool buffered = false;
  std::thread plain([&] {
    f.hook.waitForKey();
    buffered = !f.buffer.empty();
  });
  untilWaiting(f.hook);
  f.hook.onKey(byteKey('q'));
  plain.join();
  EXPECT_TRUE(buffered);
}

// Spins until the redraw callback has run often enough. The count is atomic because the callback
// may run on the waiting thread while the test's own thread reads it.
void until(const std::atomic<int>& count, int at_least) {
  while (count.load() < at_least) std::this_thread::yield();
}

TEST(KeyboardHook, ASizeChangeRedrawsDuringAKeyWaitAndTheWaitGoesOn) {
  KeyboardBuffer buffer;
  BreakNote break_note;
  FakeTraps traps;
  std::atomic<int> redraws{0};
  KeyboardHook hook(buffer, break_note, traps, Keyboard::kPresent, [&] { ++redraws; });
  hook.onResize();  // during output, before the wait: the wait redraws first
  std::thread waiter([&] { hook.waitForKey(); });
  untilWaiting(hook);
  // Waiting for the first redraw before sending the next size change keeps the two apart, so that
  // each of them is counted by itself.
  until(redraws, 1);
  hook.onResize();
  until(redraws, 2);
  EXPECT_TRUE(hook.waitsForKey());
  hook.onKey(byteKey('a'));
  waiter.join();
  EXPECT_EQ(redraws.load(), 2);
  EXPECT_EQ(drain(buffer), typed("a"));
}

TEST(KeyboardHook, ASizeChangeRedrawsWhileAPromptAwaitsAKeyAndItAwaitsOn) {
  HookFixture f;
  std::atomic<int> redraws{0};
  // The fixture's hook has no redraw callback. The one counted here belongs to the input, which
  // shares the buffer and the break note with the hook.
  KeyboardInput input(f.buffer, f.break_note, [&] { ++redraws; });
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    input.awaitKey();
    done.store(true);
  });
  f.hook.onResize();
  until(redraws, 1);
  EXPECT_FALSE(done.load());
  f.hook.onKey(byteKey('a'));
  waiter.join();
  EXPECT_EQ(redraws.load(), 1);
  // awaitKey only waits: the key that ended it is still there for whoever reads next.
  EXPECT_EQ(drain(f.buffer), typed("a"));
}

TEST(KeyboardHook, WithoutAKeyboardTheKeyWaitReturnsAtOnce) {
  KeyboardBuffer buffer;
  BreakNote break_note;
  FakeTraps traps;
  KeyboardHook hook(buffer, break_note, traps, Keyboard::kAbsent);
  hook.waitForKey();
  EXPECT_FALSE(hook.waitsForKey());
}

TEST(KeyboardBuffer, KeysPutBackGoInFrontOfThoseStillWaiting) {
  KeyboardBuffer buffer;
  for (const KeyEvent& key : typed("abcd")) buffer.push(key);
  const std::vector<KeyEvent> taken = buffer.takeUpTo(3);
  EXPECT_EQ(taken, typed("abc"));
  // Taking three of "abcd" leaves "d". Putting "bc" back in front gives "bcd", and the "e" pushed
  // afterwards goes behind, so the order is "bcde".
  buffer.putBack(std::span<const KeyEvent>(taken).subspan(1));
  buffer.push(byteKey('e'));
  EXPECT_EQ(drain(buffer), typed("bcde"));
  buffer.push(byteKey('x'));
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
}

TEST(KeyboardBuffer, LongPasteFromTheReaderArrivesWholeAndInOrder) {
  KeyboardBuffer buffer;
  BreakNote break_note;
  FakeTraps traps;
  KeyboardHook hook(buffer, break_note, traps);
  std::string pasted;
  // Runs through the 90 bytes from '!' to 'z' again and again, so no control or high byte is among
  // them. Neighbouring bytes differ, so a lost or swapped key would show.
  for (int i = 0; i < 600; ++i) pasted += static_cast<char>('!' + i % 90);
  std::thread reader([&] {
    for (const KeyEvent& key : typed(pasted)) hook.onKey(key);
  });
  std::vector<KeyEvent> received;
  // The reader may still be typing, so one round can get anything up to 16 keys. The loop counts
  // what has arrived and sleeps in waitForKeyOr while the buffer is empty.
  while (received.size() < pasted.size()) {
    buffer.waitForKeyOr(break_note);
    for (const KeyEvent& key : buffer.takeUpTo(16)) received.push_back(key);
  }
  reader.join();
  EXPECT_EQ(received, typed(pasted));
}

TEST(KeyboardBuffer, WaitEndsAtACtrlBreakNote) {
  KeyboardBuffer buffer;
  BreakNote break_note;
  FakeTraps traps;
  KeyboardHook hook(buffer, break_note, traps);
  // The key may come before or after the wait begins. Both orders must end it, because the note
  // stays set until it is taken.
  std::thread reader([&] { hook.onKey(namedKey(Key::kBreak)); });
  buffer.waitForKeyOr(break_note);
  reader.join();
  EXPECT_TRUE(break_note.take());
  EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace klarwort
