// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>

namespace klarwort {

/// A stream of bytes read in pieces: a redirected standard input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Blocks until at least one byte is there and reads what is there, up to the span's size.
  /// Returns 0 at the end of the stream (a read error ends it too).
  virtual std::size_t readSome(std::span<char> into) = 0;
};

/// A file descriptor as a byte source; the descriptor stays open.
class FdByteSource final : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  std::size_t readSome(std::span<char> into) override;

 private:
  int fd_;
};

}  // namespace klarwort
