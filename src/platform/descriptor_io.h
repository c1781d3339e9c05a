// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <cstddef>

namespace klarwort {

/// Calls `call` again while it fails because a signal interrupted it (-1 with EINTR), and returns
/// what the last call returned; errno is that call's.
template <typename Call>
auto retryingOnSignal(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

/// How a write of a whole buffer went.
struct WriteOutcome {
  std::size_t written = 0;
  /// The write calls that returned, without those a signal interrupted.
  std::size_t calls = 0;
  /// The errno of the write that failed; 0 when everything went or a write took nothing.
  int error = 0;
};

/// Writes all `size` bytes to `fd`, in as many writes as it takes, again after an interruption by
/// a signal; stops at the first write that fails or takes nothing. Async-signal-safe.
WriteOutcome writeAll(int fd, const void* bytes, std::size_t size) noexcept;

}  // namespace klarwort
