// SPDX-License-Identifier: MIT
#include "console/date_time_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klarwort {
namespace {

// Compares the texts made from a clock reading with tables of readings and expected strings. The
// date rows cover the padding of short months, days and years; the time rows cover rounding by
// hundredths and its carry. A mismatch is reported without stopping the rows that follow.
TEST(DateText, MonthDayAndTheFullYear) {
  struct Row {
    int year, month, day;
    std::string text;
  };
  for (const Row& row : std::vector<Row>{
           {1999, 12, 31, "12-31-1999"},
           {2000, 1, 1, "01-01-2000"},
           {2026, 7, 4, "07-04-2026"},
           {2100, 3, 15, "03-15-2100"},
           {9999, 12, 31, "12-31-9999"},
           {987, 5, 9, "05-09-0987"},
           // A year of five digits keeps them all rather than showing a wrong year.
           {12345, 6, 30, "06-30-12345"},
       }) {
    EXPECT_EQ(dateText(ClockReading{.year = row.year, .month = row.month, .day = row.day}).view(),
              row.text);
  }
}

TEST(TimeText, HundredthsOfFiftyOrMoreRoundUpWithTheCarry) {
  struct Row {
    int hour, minute, second, hundredths;
    std::string text;
  };
  // The rows stand on both sides of the threshold: 12:34:56 with 49 hundredths stays, with 50 it
  // becomes 12:34:57. At 9:59:59 with 50 the carry runs through seconds and minutes to 10:00:00.
  for (const Row& row : std::vector<Row>{
           {12, 34, 56, 49, "12:34:56"},
           {12, 34, 56, 50, "12:34:57"},
           {0, 0, 0, 0, "00:00:00"},
           {8, 5, 9, 99, "08:05:10"},
           {9, 59, 59, 50, "10:00:00"},
           {10, 14, 59, 75, "10:15:00"},
           {23, 59, 59, 49, "23:59:59"},
           // The hour does not wrap: just before midnight the time reads 24:00:00.
           {23, 59, 59, 50, "24:00:00"},
           {23, 59, 59, 60, "24:00:00"},
           {23, 59, 59, 99, "24:00:00"},
       }) {
    const ClockReading reading{.year = 2026,
                               .hour = row.hour,
                               .minute = row.minute,
                               .second = row.second,
                               .hundredths = row.hundredths};
    // Three rows expect 24:00:00, so the message prints the reading to tell them apart.
    EXPECT_EQ(timeText(reading).view(), row.text)
        << row.hour << ":" << row.minute << ":" << row.second << "." << row.hundredths;
  }
}

}  // namespace
}  // namespace klarwort
