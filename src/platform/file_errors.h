// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace klarwort {

/// What was being done to a file when the system refused.
enum class FileStep {
  kOpenForReading,
  kOpenForWriting,
  /// A read, a write, a cut or a close of an open file.
  kTransfer,
};

/// The run-time error number for an errno value. This is the one place where the system's refusals
/// become run-time errors. `directoryMissing` tells a missing file (53) from a missing directory on
/// its path (76) when an open for reading meets ENOENT.
int fileErrorNumber(int errno_value, FileStep step, bool directory_missing = false);

/// Raises the run-time error for an errno value.
[[noreturn]] void raiseFileError(int errno_value, FileStep step, bool directory_missing = false);

/// The run-time error of a device fault met while searching a directory or asking for its free
/// space: EIO 57, ENOMEDIUM 71 (drive not ready), EMEDIUMTYPE 72 (unknown medium); none otherwise.
std::optional<int> deviceErrorNumber(int errno_value);

/// Raises the device error of an errno value when it is one, and returns otherwise.
void raiseIfDeviceError(int errno_value);

/// The run-time error of a program that could not be started: 7 for too little memory (ENOMEM,
/// EAGAIN), 5 for every other reason (missing, not executable, no program).
int programStartErrorNumber(int errno_value);

}  // namespace klarwort
