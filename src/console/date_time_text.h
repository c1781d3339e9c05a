// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clock.h"
#include "runtime/text_value.h"

namespace klarwort {

/// "MM-DD-YYYY": month, day and the full year, each padded with zeros. A year above 9999 keeps all
/// its digits, so the text is longer then; a cut-off year would be a wrong date.
TextValue dateText(const ClockReading& reading);

/// "HH:MM:SS". Hundredths of 50 or more round the seconds up, carrying into the minutes and the
/// hours; the hour is not wrapped, so from 23:59:59.50 until midnight the text is "24:00:00".
TextValue timeText(const ClockReading& reading);

}  // namespace klarwort
