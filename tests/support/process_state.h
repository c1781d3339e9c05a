// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>

namespace klarwort::testing {

/// The number of the system call the main thread of process `pid` is blocked in; -1 while it
/// runs. Read from /proc/PID/syscall, whose first field is that number ("running" while it runs).
long mainThreadCall(pid_t pid);

/// True while the main thread of process `pid` is blocked in a futex wait: where the program waits
/// for keys (a prompt or a key wait).
bool mainThreadWaits(pid_t pid);

/// Waits until the main thread of process `pid` is blocked in the system call `call`, looking
/// every millisecond; false when it is not within `timeout`.
bool waitUntilMainThreadIn(pid_t pid, long call, std::chrono::milliseconds timeout);

}  // namespace klarwort::testing
