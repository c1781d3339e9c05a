// SPDX-License-Identifier: MIT
#pragma once

namespace klarwort {

/// What the end of the program gives back to the system: the reader thread and the terminal.
class PlatformRelease {
 public:
  virtual ~PlatformRelease() = default;
  /// Stops the reader thread and puts the terminal back into the user's modes. Idempotent.
  virtual void release() = 0;
};

}  // namespace klarwort
