// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace klarwort {

/// Where bytes go in order: a redirected standard output.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Writes all of `bytes`. What a closed or full stream refuses is lost, without an error.
  virtual void write(std::string_view bytes) = 0;
};

/// A file descriptor as a byte sink; the descriptor stays open.
class FdByteSink final : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

}  // namespace klarwort
