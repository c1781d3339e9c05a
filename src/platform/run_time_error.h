// SPDX-License-Identifier: MIT
#pragma once

#include <exception>

namespace klarwort {

/// The failure of a run-time operation, carried by its number. Raised where the failure happens and
/// caught only by the error trap of the dialogue.
class RunTimeError : public std::exception {
 public:
  explicit RunTimeError(int number) noexcept : number_(number) {}
  int number() const noexcept { return number_; }
  const char* what() const noexcept override;

 private:
  int number_;
};

/// Numbers the run-time services raise.
namespace error {
inline constexpr int kBadArgument = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kNoMemory = 7;
inline constexpr int kNoTextRoom = 14;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kWrongFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDriveNotAvailable = 68;
inline constexpr int kLocked = 70;
inline constexpr int kDriveNotReady = 71;
inline constexpr int kUnknownMedium = 72;
inline constexpr int kAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace error

}  // namespace klarwort
