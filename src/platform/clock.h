// SPDX-License-Identifier: MIT
#pragma once

namespace klarwort {

/// The local date and time as the clock shows them.
struct ClockReading {
  int year = 0;        ///< the full year, e.g. 2026
  int month = 1;       ///< 1 to 12
  int day = 1;         ///< 1 to 31
  int hour = 0;        ///< 0 to 23
  int minute = 0;      ///< 0 to 59
  int second = 0;      ///< 0 to 59 (60 in a leap second)
  int hundredths = 0;  ///< 0 to 99: the hundredths of the current second

  friend bool operator==(const ClockReading&, const ClockReading&) = default;
};

/// The system clock, behind a seam so that tests can fix the time and skip the pause.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() const = 0;
  /// The brief pause of the break exit before it waits for a key, so that a key still held from
  /// the Ctrl+C is not taken as the answer.
  virtual void pauseBriefly() = 0;
};

/// Local time from the system clock.
class SystemClock final : public Clock {
 public:
  /// Raises std::system_error when the system cannot tell the local time.
  ClockReading now() const override;
  void pauseBriefly() override;
};

}  // namespace klarwort
