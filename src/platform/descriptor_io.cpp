// SPDX-License-Identifier: MIT
#include "platform/descriptor_io.h"

#include <unistd.h>

namespace klarwort {

// Resumes after a short write at the first unsent byte: 10 bytes taken as 4 then 6 make two calls.
WriteOutcome writeAll(int fd, const void* bytes, std::size_t size) noexcept {
  const auto* from = static_cast<const char*>(bytes);
  WriteOutcome outcome;
  while (outcome.written < size) {
    const ssize_t n = ::write(fd, from + outcome.written, size - outcome.written);
    if (n < 0 && errno == EINTR) continue;
    ++outcome.calls;
    if (n < 0) {
      outcome.error = errno;
      break;
    }
    // Leaves error at 0, so only written being below size shows the shortfall.
    if (n == 0) break;
    outcome.written += static_cast<std::size_t>(n);
  }
  return outcome;
}

}  // namespace klarwort
