// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

namespace klarwort::testing {

/// True while the main thread of process `pid` is blocked in a futex wait: where the program waits
/// for keys (a prompt or a key wait). Read from /proc/PID/syscall, whose first field is the number
/// of the call the thread is blocked in ("running" while it runs).
bool mainThreadWaits(pid_t pid);

}  // namespace klarwort::testing
