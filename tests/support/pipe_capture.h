// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace klarwort::testing {

/// A pipe that catches what is written to its write end, read back without blocking.
class PipeCapture {
 public:
  PipeCapture() {
    if (::pipe2(fds_, O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
    // Room for a whole screen's worth of output before anybody reads.
    ::fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
  }
  ~PipeCapture() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  PipeCapture(const PipeCapture&) = delete;
  PipeCapture& operator=(const PipeCapture&) = delete;

  int writeEnd() const { return fds_[1]; }
  /// Everything written since the last call.
  std::string take() {
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace klarwort::testing
