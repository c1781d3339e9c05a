// SPDX-License-Identifier: MIT
#include "console/date_time_text.h"

#include <cstdio>

namespace klarwort {

TextValue dateText(const ClockReading& reading) {
  char text[32];
  const int length =
      std::snprintf(text, sizeof text, "%02d-%02d-%04d", reading.month, reading.day, reading.year);
  // The length snprintf returns leaves out the closing NUL, so the text holds just the printed
  // characters.
  return TextValue(std::string_view(text, static_cast<std::size_t>(length)));
}

TextValue timeText(const ClockReading& reading) {
  // Counting whole seconds since midnight makes the rounding carry by itself: 09:59:59.50 gives
  // 35999, rounded to 36000, which prints as 10:00:00.
  int seconds = (reading.hour * 60 + reading.minute) * 60 + reading.second;
  if (reading.hundredths >= 50) ++seconds;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600,
                                   seconds / 60 % 60, seconds % 60);
  return TextValue(std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace klarwort
