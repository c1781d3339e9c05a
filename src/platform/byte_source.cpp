#include "platform/byte_source.h"

#include <unistd.h>

#include <cerrno>

namespace klarwort {

std::size_t FdByteSource::readSome(std::span<char> into) {
  for (;;) {
    const ssize_t got = ::read(fd_, into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

}  // namespace klarwort
