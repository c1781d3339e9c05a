// SPDX-License-Identifier: MIT
#pragma once

#include "platform/run_time_error.h"

namespace klarwort::testing {

/// The number of the run-time error the operation raises, 0 when it raises none.
template <typename Operation>
int raisedBy(Operation&& operation) {
  try {
    operation();
  } catch (const RunTimeError& failure) {
    return failure.number();
  }
  return 0;
}

}  // namespace klarwort::testing
