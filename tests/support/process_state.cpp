// SPDX-License-Identifier: MIT
#include "support/process_state.h"

#include <sys/syscall.h>

#include <fstream>
#include <string>
#include <thread>

namespace klarwort::testing {

// Samples which system call a process's main thread is in and builds the waits on that number.
// Extraction fails on the word "running" and on a file that cannot be opened, and both give -1.
long mainThreadCall(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long call = -1;
  in >> call;
  return in ? call : -1;
}

bool mainThreadWaits(pid_t pid) { return mainThreadCall(pid) == SYS_futex; }

bool waitUntilMainThreadIn(pid_t pid, long call, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The state is looked at before the deadline, so even a zero timeout gets one look.
  while (mainThreadCall(pid) != call) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace klarwort::testing
