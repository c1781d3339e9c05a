// SPDX-License-Identifier: MIT
#include "platform/speaker_interrupt.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/descriptor_io.h"

namespace klarwort {

SpeakerInterrupt::SpeakerInterrupt() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SpeakerInterrupt::~SpeakerInterrupt() {
  if (fd_ >= 0) ::close(fd_);
}

void SpeakerInterrupt::raise() noexcept {
  raised_.store(true);
  if (fd_ >= 0) {
    const std::uint64_t one = 1;
    // A full counter already wakes the waiter, so a failed write loses nothing.
    writeAll(fd_, &one, sizeof one);
  }
}

void SpeakerInterrupt::drain() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t ignored = ::read(fd_, &count, sizeof count);
}

void SpeakerInterrupt::lower() {
  raised_.store(false);
  drain();
}

}  // namespace klarwort
