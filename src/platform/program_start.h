// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace klarwort {

/// Starts another program and waits for its end.
class ProgramStart {
 public:
  virtual ~ProgramStart() = default;
  /// Runs the program at `path` (resolved from the working directory when relative) with no
  /// arguments, the process's environment and working directory, and waits until it ends; its exit
  /// status is not looked at. Returns 0 when it ran, else the errno of the failed start (ENOENT for
  /// an empty path).
  virtual int run(const std::string& path) = 0;
};

/// The start through the system: SIGINT and SIGQUIT are ignored by this process while it waits, and
/// the started program gets them with their default action.
class SystemProgramStart : public ProgramStart {
 public:
  int run(const std::string& path) override;
};

}  // namespace klarwort
