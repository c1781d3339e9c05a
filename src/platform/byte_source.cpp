// SPDX-License-Identifier: MIT
#include "platform/byte_source.h"

#include <unistd.h>

#include "platform/descriptor_io.h"

namespace klarwort {

// Makes one read through retryingOnSignal, so fewer bytes than asked may come; a negative result
// becomes 0.
std::size_t FdByteSource::readSome(std::span<char> into) {
  const ssize_t got = retryingOnSignal([&] { return ::read(fd_, into.data(), into.size()); });
  return got >= 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace klarwort
