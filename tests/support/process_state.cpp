// SPDX-License-Identifier: MIT
#include "support/process_state.h"

#include <sys/syscall.h>

#include <fstream>
#include <string>

namespace klarwort::testing {

bool mainThreadWaits(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string call;
  std::getline(in, call);
  return call.rfind(std::to_string(SYS_futex) + ' ', 0) == 0;
}

}  // namespace klarwort::testing
