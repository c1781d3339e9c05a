// SPDX-License-Identifier: MIT
#include "steps/key_traps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "steps/restart.h"

namespace klarwort {
namespace {

using Keys = std::vector<Key>;

// Both traps armed with handlers that record their key and jump to the restart point.
struct Rig {
  // The handlers capture this, so a Rig has to stay where it was built. Arming alone leaves both
  // traps off; a test must enable a key before its presses count.
  Rig() {
    for (Key key : {Key::kF2, Key::kF3}) {
      traps.armKeyTrap(key, [this, key] {
        dispatched.push_back(key);
        throw Restart{};
      });
    }
  }

  // The keyboard hook's part: a key is taken only while it is watched.
  void press(Key key) {
    if (traps.watches(key)) traps.notePress(key);
  }

  // One step boundary; true when it dispatched a handler (which jumped away).
  bool step(const char* name = "step") {
    // A handler's Restart passes through the check and the boundary and ends here, standing in for
    // the program's restart point. A handler that returns normally would make this report false.
    try {
      boundary(name);
    } catch (const Restart&) {
      return true;
    }
    return false;
  }

  // Drives the F3 trap into `state` along the transitions.
  void bring(TrapState state) {
    // Each state is reached through the one before it, so the function stops as soon as the wanted
    // one is reached. The ASSERT inside leaves only this function, not the test, so callers have
    // to check the state themselves.
    if (state == TrapState::kOff) return;
    traps.enableKeyTrap(Key::kF3);
    if (state == TrapState::kEnabled) return;
    press(Key::kF3);
    traps.pollKeyPresses();
    if (state == TrapState::kQueued) return;
    ASSERT_TRUE(step());
    // Forgets the dispatch that was needed to suspend the trap, so a test sees only those it
    // causes itself.
    dispatched.clear();
    if (state == TrapState::kSuspended) return;
    press(Key::kF3);
    traps.pollKeyPresses();
  }

  // Members are built in this order and destroyed in reverse: the boundary must exist before the
  // traps take a reference to it, and it outlives them.
  StepBoundary boundary;
  KeyTraps traps{boundary};
  Keys dispatched;
};

class KeyTrapsTest : public ::testing::Test {
 protected:
  Rig rig_;
  KeyTraps& traps_ = rig_.traps;
};

enum class Event { kEnable, kPress, kCheck, kArm };

// The queue and dispatched fields are what is expected after the event, not part of the starting
// point.
struct Transition {
  TrapState from;
  Event event;
  TrapState to;
  Keys queue;
  bool dispatched;
};

// Five states times four events give 20 rows. A press on a suspended trap is remembered in the
// state but stays out of the queue; only the next enable puts it there. So kSuspended goes by
// press to kSuspendedPending with an empty queue, then by enable to kQueued with F3 in it.
TEST(KeyTrapStates, EveryStateAndEvent) {
  using enum TrapState;
  const std::vector<Transition> table = {
      {kOff, Event::kEnable, kEnabled, {}, false},
      {kOff, Event::kPress, kOff, {}, false},
      {kOff, Event::kCheck, kOff, {}, false},
      {kOff, Event::kArm, kOff, {}, false},
      {kEnabled, Event::kEnable, kEnabled, {}, false},
      {kEnabled, Event::kPress, kQueued, {Key::kF3}, false},
      {kEnabled, Event::kCheck, kEnabled, {}, false},
      {kEnabled, Event::kArm, kEnabled, {}, false},
      {kQueued, Event::kEnable, kQueued, {Key::kF3}, false},
      {kQueued, Event::kPress, kQueued, {Key::kF3}, false},
      {kQueued, Event::kCheck, kSuspended, {}, true},
      {kQueued, Event::kArm, kQueued, {Key::kF3}, false},
      {kSuspended, Event::kEnable, kEnabled, {}, false},
      {kSuspended, Event::kPress, kSuspendedPending, {}, false},
      {kSuspended, Event::kCheck, kSuspended, {}, false},
      {kSuspended, Event::kArm, kSuspended, {}, false},
      {kSuspendedPending, Event::kEnable, kQueued, {Key::kF3}, false},
      {kSuspendedPending, Event::kPress, kSuspendedPending, {}, false},
      {kSuspendedPending, Event::kCheck, kSuspendedPending, {}, false},
      {kSuspendedPending, Event::kArm, kSuspendedPending, {}, false},
  };
  for (std::size_t row = 0; row < table.size(); ++row) {
    const Transition& t = table[row];
    SCOPED_TRACE("row " + std::to_string(row));
    Rig rig;
    rig.bring(t.from);
    // Stops here if the setup went wrong, since the row would otherwise test a different
    // transition.
    ASSERT_EQ(rig.traps.state(Key::kF3), t.from);
    bool dispatched = false;
    switch (t.event) {
      case Event::kEnable: rig.traps.enableKeyTrap(Key::kF3); break;
      case Event::kPress:
        rig.press(Key::kF3);
        rig.traps.pollKeyPresses();
        break;
      // Calls the check directly, as a step boundary would skip it when neither a press nor a
      // queued trap waits.
      case Event::kCheck: try { rig.traps.checkKeyTraps();
        } catch (const Restart&) {
          dispatched = true;
        }
        break;
      // This replacement records nothing; if arming ran it at once, its Restart would escape the
      // switch and fail the test.
      case Event::kArm: rig.traps.armKeyTrap(Key::kF3, [] { throw Restart{}; }); break;
    }
    EXPECT_EQ(rig.traps.state(Key::kF3), t.to);
    EXPECT_EQ(rig.traps.queuedKeys(), t.queue);
    EXPECT_EQ(dispatched, t.dispatched);
    EXPECT_EQ(rig.dispatched, t.dispatched ? Keys{Key::kF3} : Keys{});
    // The hook takes the key exactly while its trap is not off.
    EXPECT_EQ(rig.traps.watches(Key::kF3), t.to != kOff);
    EXPECT_EQ(rig.traps.state(Key::kF2), kOff);
  }
}

// Suspended states still count as enabled, and pending covers a press whether it is queued or held
// back by suspension.
TEST(KeyTrapStates, FlagsOfTheFiveStates) {
  struct Row {
    TrapState state;
    bool enabled, suspended, pending;
  };
  for (const Row& row : std::vector<Row>{{TrapState::kOff, false, false, false},
                                         {TrapState::kEnabled, true, false, false},
                                         {TrapState::kQueued, true, false, true},
                                         {TrapState::kSuspended, true, true, false},
                                         {TrapState::kSuspendedPending, true, true, true}}) {
    EXPECT_EQ(isEnabled(row.state), row.enabled);
    EXPECT_EQ(isSuspended(row.state), row.suspended);
    EXPECT_EQ(isPending(row.state), row.pending);
  }
}

// The queue holds the key, not the handler, so a press queued before the replacement runs the new
// handler. The old one would have written to rig_.dispatched, which stays empty.
TEST_F(KeyTrapsTest, ArmingReplacesTheHandlerAndNothingElse) {
  std::vector<std::string> ran;
  traps_.enableKeyTrap(Key::kF3);
  rig_.press(Key::kF3);
  traps_.pollKeyPresses();
  traps_.armKeyTrap(Key::kF3, [&] {
    ran.push_back("new");
    throw Restart{};
  });
  EXPECT_EQ(traps_.queuedKeys(), Keys{Key::kF3});
  EXPECT_TRUE(rig_.step());
  EXPECT_EQ(ran, std::vector<std::string>{"new"});
  EXPECT_TRUE(rig_.dispatched.empty());
}

// Presses only set flags, so their order within one poll is lost: F3 then F2 still queues F2
// first.
TEST_F(KeyTrapsTest, OnePollAppliesF2BeforeF3) {
  traps_.enableKeyTrap(Key::kF2);
  traps_.enableKeyTrap(Key::kF3);
  rig_.press(Key::kF3);
  rig_.press(Key::kF2);
  traps_.pollKeyPresses();
  EXPECT_EQ(traps_.queuedKeys(), (Keys{Key::kF2, Key::kF3}));
}

TEST_F(KeyTrapsTest, PollsBetweenPressesKeepTheirOrder) {
  traps_.enableKeyTrap(Key::kF2);
  traps_.enableKeyTrap(Key::kF3);
  rig_.press(Key::kF3);
  traps_.pollKeyPresses();
  rig_.press(Key::kF2);
  traps_.pollKeyPresses();
  EXPECT_EQ(traps_.queuedKeys(), (Keys{Key::kF3, Key::kF2}));
  // The first handler jumps away, which leaves F2 queued for a later boundary.
  EXPECT_TRUE(rig_.step());
  EXPECT_EQ(rig_.dispatched, Keys{Key::kF3});
  EXPECT_EQ(traps_.queuedKeys(), Keys{Key::kF2});
}

TEST_F(KeyTrapsTest, ACheckDispatchesAtMostOneTrap) {
  // Handlers that come back show that the check itself stops after one.
  Keys ran;
  traps_.armKeyTrap(Key::kF2, [&] { ran.push_back(Key::kF2); });
  traps_.armKeyTrap(Key::kF3, [&] { ran.push_back(Key::kF3); });
  traps_.enableKeyTrap(Key::kF2);
  traps_.enableKeyTrap(Key::kF3);
  rig_.press(Key::kF2);
  rig_.press(Key::kF3);
  // No separate poll is needed, because the check takes in the noted presses before it dispatches.
  traps_.checkKeyTraps();
  EXPECT_EQ(ran, Keys{Key::kF2});
  EXPECT_EQ(traps_.queuedKeys(), Keys{Key::kF3});
  traps_.checkKeyTraps();
  EXPECT_EQ(ran, (Keys{Key::kF2, Key::kF3}));
  // Returning from a handler does not lift the suspension; only another enable does.
  EXPECT_EQ(traps_.state(Key::kF2), TrapState::kSuspended);
  EXPECT_EQ(traps_.state(Key::kF3), TrapState::kSuspended);
}

TEST_F(KeyTrapsTest, NoDispatchWhileTheErrorExitRunsOrTheEndHasBegun) {
  struct Row {
    const char* what;
    // A pointer to the setter lets both blocking flags run through the same test body.
    void (KeyTraps::*set)(bool);
  };
  for (const Row& row : {Row{"error exit", &KeyTraps::setErrorExitRunning},
                         Row{"end", &KeyTraps::setProgramEnding}}) {
    SCOPED_TRACE(row.what);
    Rig rig;
    rig.traps.enableKeyTrap(Key::kF3);
    (rig.traps.*row.set)(true);
    rig.press(Key::kF3);
    // The first step polls and queues the press; the next two find it in the queue and must still
    // hold it back.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.step());
    // The press is still taken and queued; it waits.
    EXPECT_EQ(rig.traps.queuedKeys(), Keys{Key::kF3});
    EXPECT_EQ(rig.traps.state(Key::kF3), TrapState::kQueued);
    (rig.traps.*row.set)(false);
    // No new press is needed, since a queue that is not empty is enough for the boundary to call
    // the check.
    EXPECT_TRUE(rig.step());
    EXPECT_EQ(rig.dispatched, Keys{Key::kF3});
  }
}

TEST_F(KeyTrapsTest, AStepBoundaryCallsTheCheckOnlyWhileAPressOrATrapWaits) {
  // Takes the traps' place as listener and passes each call on, so the calls can be counted
  // without changing what they do.
  struct Counting : StepListener {
    explicit Counting(KeyTraps& t) : traps(t) {}
    void atStep(const char* step) override {
      ++calls;
      traps.atStep(step);
    }
    KeyTraps& traps;
    int calls = 0;
  } counting(traps_);
  rig_.boundary.setListener(&counting);

  traps_.enableKeyTrap(Key::kF3);
  EXPECT_FALSE(rig_.step());
  EXPECT_EQ(counting.calls, 0);

  // Blocking the dispatch keeps the press in the queue, which lets the two reasons for a call be
  // seen one after the other.
  traps_.setErrorExitRunning(true);
  rig_.press(Key::kF3);
  EXPECT_FALSE(rig_.step());  // pollNeeded: polls and queues
  EXPECT_FALSE(rig_.step());  // the queue is not empty
  EXPECT_EQ(counting.calls, 2);

  traps_.setErrorExitRunning(false);
  EXPECT_TRUE(rig_.step());
  EXPECT_EQ(counting.calls, 3);
  // The dispatch emptied the queue and no press is waiting, so this boundary makes no call.
  EXPECT_FALSE(rig_.step());
  EXPECT_EQ(counting.calls, 3);

  // An observer wants every boundary.
  int observed = 0;
  traps_.setStepObserver([&](const char*) { ++observed; });
  EXPECT_FALSE(rig_.step());
  EXPECT_EQ(observed, 1);
  traps_.setStepObserver(nullptr);
  EXPECT_FALSE(rig_.step());
  EXPECT_EQ(observed, 1);
  // Only the step with the observer set added a call, 3 + 1; removing the observer makes idle
  // boundaries silent again.
  EXPECT_EQ(counting.calls, 4);
}

TEST_F(KeyTrapsTest, APressBetweenTheExchangeAndThePollIsKept) {
  traps_.enableKeyTrap(Key::kF3);
  // The check has taken pollNeeded; the press arrives before the flags are read.
  ASSERT_FALSE(rig_.boundary.takePollNeeded());
  rig_.press(Key::kF3);
  traps_.pollKeyPresses();
  EXPECT_EQ(traps_.queuedKeys(), Keys{Key::kF3});
  EXPECT_TRUE(rig_.step());

  // The press arrives after the flags were read: pollNeeded is set again for the next check.
  traps_.enableKeyTrap(Key::kF3);
  // The result is ignored: the call only clears the request, so that the one seen by the next step
  // must come from the press below.
  rig_.boundary.takePollNeeded();
  traps_.pollKeyPresses();
  rig_.press(Key::kF3);
  EXPECT_TRUE(rig_.step());
  EXPECT_EQ(rig_.dispatched, (Keys{Key::kF3, Key::kF3}));
}

// Races a press from a second thread against step boundaries, 300 times. Whatever the
// interleaving, each press has to lead to exactly one dispatch.
TEST_F(KeyTrapsTest, PressesFromTheHookThreadAreNeverLost) {
  traps_.enableKeyTrap(Key::kF3);
  for (int round = 0; round < 300; ++round) {
    std::atomic<bool> pressed{false};
    std::thread hook([&] {
      traps_.notePress(Key::kF3);
      // Set after the press is noted, so once the loop sees it, one more step is sure to find the
      // press.
      pressed.store(true);
    });
    bool dispatched = false;
    while (!dispatched && !pressed.load()) dispatched = rig_.step();
    // Joins before any assertion can leave the round, as the thread uses the local flag and a
    // std::thread destroyed while joinable ends the process.
    hook.join();
    if (!dispatched) dispatched = rig_.step();
    ASSERT_TRUE(dispatched) << "round " << round;
    // The dispatch suspended the trap; without this the next round's press would only be
    // remembered.
    traps_.enableKeyTrap(Key::kF3);
  }
  EXPECT_EQ(rig_.dispatched.size(), 300u);
}

TEST_F(KeyTrapsTest, OnlyF2AndF3AreWatched) {
  traps_.enableKeyTrap(Key::kF2);
  traps_.enableKeyTrap(Key::kF3);
  EXPECT_TRUE(traps_.watches(Key::kF2));
  EXPECT_TRUE(traps_.watches(Key::kF3));
  for (Key key : {Key::kF1, Key::kF4, Key::kCharacter, Key::kEnter}) {
    EXPECT_FALSE(traps_.watches(key));
    // Goes past the watches() test on purpose: noting another key must neither queue anything nor
    // disturb the two traps.
    traps_.notePress(key);
  }
  EXPECT_FALSE(rig_.step());
  EXPECT_TRUE(traps_.queuedKeys().empty());
  EXPECT_THROW(traps_.enableKeyTrap(Key::kF4), std::invalid_argument);
}

}  // namespace
}  // namespace klarwort
