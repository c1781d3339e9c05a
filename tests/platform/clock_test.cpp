// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace klarwort {
namespace {

// Against the real clock: the reading is local time, in range, and agrees with the C library.
TEST(SystemClock, ReadsTheLocalTime) {
  const std::time_t before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const ClockReading reading = SystemClock().now();
  const std::time_t after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());

  std::tm local{};
  localtime_r(&before, &local);
  std::tm local_after{};
  localtime_r(&after, &local_after);
  // Unless the day changed during the read, the date is the one the C library gives.
  if (local.tm_mday == local_after.tm_mday) {
    EXPECT_EQ(reading.year, local.tm_year + 1900);
    EXPECT_EQ(reading.month, local.tm_mon + 1);
    EXPECT_EQ(reading.day, local.tm_mday);
  }
  const long seconds = (reading.hour * 60L + reading.minute) * 60 + reading.second;
  const long from = (local.tm_hour * 60L + local.tm_min) * 60 + local.tm_sec;
  const long to = (local_after.tm_hour * 60L + local_after.tm_min) * 60 + local_after.tm_sec;
  if (from <= to) {
    EXPECT_GE(seconds, from);
    EXPECT_LE(seconds, to);
  }
  EXPECT_GE(reading.hundredths, 0);
  EXPECT_LE(reading.hundredths, 99);
}

}  // namespace
}  // namespace klarwort
