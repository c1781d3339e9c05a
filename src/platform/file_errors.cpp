// SPDX-License-Identifier: MIT
#include "platform/file_errors.h"

#include <cerrno>

#include "platform/run_time_error.h"

namespace klarwort {

int fileErrorNumber(int errno_value, FileStep step, bool directory_missing) {
  switch (errno_value) {
    case ENOENT:
      // Creating a file only meets ENOENT when a directory of its path is missing.
      if (step == FileStep::kOpenForWriting || directory_missing) return error::kPathNotFound;
      return step == FileStep::kOpenForReading ? error::kFileNotFound : error::kAccessError;
    case ENOTDIR: return step == FileStep::kTransfer ? error::kAccessError : error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return error::kAccessError;
    case ETXTBSY:
      // A running program's file: the system's sharing conflict.
      return error::kLocked;
    case ENOSPC:
    case EDQUOT:
      // At creation the directory (or the file system's table of entries) has no room.
      return step == FileStep::kOpenForWriting ? error::kTooManyFiles : error::kDiskFull;
    case EMFILE:
    case ENFILE: return error::kTooManyFiles;
    case EIO: return error::kDeviceError;
    case ENAMETOOLONG: return error::kBadFileName;
    default:
      switch (step) {
        case FileStep::kOpenForReading: return error::kFileNotFound;
        case FileStep::kOpenForWriting: return error::kTooManyFiles;
        case FileStep::kTransfer: return error::kAccessError;
      }
      return error::kAccessError;
  }
}

void raiseFileError(int errno_value, FileStep step, bool directory_missing) {
  throw RunTimeError(fileErrorNumber(errno_value, step, directory_missing));
}

std::optional<int> deviceErrorNumber(int errno_value) {
  switch (errno_value) {
    case EIO: return error::kDeviceError;
    case ENOMEDIUM: return error::kDriveNotReady;
    case EMEDIUMTYPE: return error::kUnknownMedium;
    default: return std::nullopt;
  }
}

void raiseIfDeviceError(int errno_value) {
  if (const auto number = deviceErrorNumber(errno_value)) throw RunTimeError(*number);
}

int programStartErrorNumber(int errno_value) {
  return errno_value == ENOMEM || errno_value == EAGAIN ? error::kNoMemory : error::kBadArgument;
}

}  // namespace klarwort
