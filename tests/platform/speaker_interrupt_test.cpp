// SPDX-License-Identifier: MIT
#include "platform/speaker_interrupt.h"

#include <gtest/gtest.h>
#include <poll.h>

namespace klarwort {
namespace {

bool wakes(const SpeakerInterrupt& interrupt) {
  pollfd wake = {interrupt.fd(), POLLIN, 0};
  return ::poll(&wake, 1, 0) == 1 && (wake.revents & POLLIN) != 0;
}

// A waiter is woken by every raise until it drains; only lowering takes the flag away, so a
// speaker woken from its poll still sees why.
TEST(SpeakerInterrupt, WakesUntilDrainedAndStaysRaisedUntilLowered) {
  SpeakerInterrupt interrupt;
  ASSERT_TRUE(interrupt.usable());
  EXPECT_FALSE(interrupt.raised());
  EXPECT_FALSE(wakes(interrupt));

  interrupt.raise();
  interrupt.raise();
  EXPECT_TRUE(interrupt.raised());
  EXPECT_TRUE(wakes(interrupt));

  interrupt.drain();
  EXPECT_TRUE(interrupt.raised());
  EXPECT_FALSE(wakes(interrupt));

  interrupt.raise();
  interrupt.lower();
  EXPECT_FALSE(interrupt.raised());
  EXPECT_FALSE(wakes(interrupt));
}

}  // namespace
}  // namespace klarwort
