#pragma once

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

}  // namespace klarwort
