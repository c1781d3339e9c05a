// SPDX-License-Identifier: MIT
#include "platform/run_time_error.h"

namespace klarwort {

// Turns the number a RunTimeError carries into a fixed English text for code that handles it as a
// std::exception. Each result is a string literal, so nothing is allocated, the noexcept promise
// holds, and the pointer stays valid after the exception object is gone.
const char* RunTimeError::what() const noexcept {
  switch (number_) {
    case error::kBadArgument: return "run-time error 5: bad argument";
    case error::kOverflow: return "run-time error 6: overflow";
    case error::kNoMemory: return "run-time error 7: out of memory";
    case error::kNoTextRoom: return "run-time error 14: out of text space";
    case error::kBadFileNumber: return "run-time error 52: bad file number or name";
    case error::kFileNotFound: return "run-time error 53: file not found";
    case error::kWrongFileMode: return "run-time error 54: bad file mode";
    case error::kFileAlreadyOpen: return "run-time error 55: file already open";
    case error::kDeviceError: return "run-time error 57: device I/O error";
    case error::kDiskFull: return "run-time error 61: disk full";
    case error::kPastEnd: return "run-time error 62: input past end";
    case error::kBadFileName: return "run-time error 64: bad file name";
    case error::kTooManyFiles: return "run-time error 67: too many files";
    case error::kDriveNotAvailable: return "run-time error 68: device unavailable";
    // Also the number for a file on which another process holds a lock, though the text speaks of
    // permission.
    case error::kLocked: return "run-time error 70: permission denied";
    case error::kDriveNotReady: return "run-time error 71: disk not ready";
    case error::kUnknownMedium: return "run-time error 72: disk media error";
    case error::kAccessError: return "run-time error 75: path/file access error";
    case error::kPathNotFound: return "run-time error 76: path not found";
    // The constructor takes any int, so a number without a case lands here; number() still tells
    // which it was.
    default: return "run-time error";
  }
}

}  // namespace klarwort
