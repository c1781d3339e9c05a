// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

namespace klarwort {

// Splits a single realtime reading into local calendar fields and hundredths, so that both belong
// to the same instant. A failed system call raises its errno.
ClockReading SystemClock::now() const {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
    throw std::system_error(errno, std::generic_category(), "clock_gettime");
  }
  tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "localtime_r");
  }
  // tm counts years from 1900 and months from 0. A hundredth is 10,000,000 ns, so 987,654,321 ns
  // gives 98.
  return ClockReading{
      .year = local.tm_year + 1900,
      .month = local.tm_mon + 1,
      .day = local.tm_mday,
      .hour = local.tm_hour,
      .minute = local.tm_min,
      .second = local.tm_sec,
      .hundredths = static_cast<int>(now.tv_nsec / 10'000'000),
  };
}

void SystemClock::pauseBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

}  // namespace klarwort
