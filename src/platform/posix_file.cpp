// SPDX-License-Identifier: MIT
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_io.h"
#include "platform/file_errors.h"
#include "platform/run_time_error.h"

namespace klarwort {
namespace {

int openRetrying(const std::string& path, int flags) {
  return retryingOnSignal([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666); });
}

bool directoryOfPathMissing(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  struct stat status {};
  return ::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode);
}

// Closes a descriptor of a failed open and raises the open's failure.
[[noreturn]] void abandon(int descriptor, int number) {
  ::close(descriptor);
  throw RunTimeError(number);
}

}  // namespace

PosixFile PosixFile::openForReading(const std::string& path) {
  const int descriptor = openRetrying(path, O_RDONLY);
  if (descriptor < 0) {
    const int failure = errno;
    raiseFileError(failure, FileStep::kOpenForReading,
                   failure == ENOENT && directoryOfPathMissing(path));
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    abandon(descriptor, fileErrorNumber(errno, FileStep::kOpenForReading));
  }
  // Linux lets a directory be opened for reading; its bytes cannot be read as a file's.
  if (S_ISDIR(status.st_mode)) abandon(descriptor, error::kAccessError);
  PosixFile file(descriptor, false, false);
  file.raiseIfLockedByOthers();
  return file;
}

PosixFile PosixFile::openForWriting(const std::string& path) {
  // No O_TRUNC: the old contents stay until the first block is written or the file is closed.
  // A file this open creates has nothing to cut later, and a needless cut costs: ext4 takes a cut
  // to length 0 for a file being replaced and forces its blocks out at the close.
  bool created = true;
  int descriptor = openRetrying(path, O_WRONLY | O_CREAT | O_EXCL);
  if (descriptor < 0 && errno == EEXIST) {
    created = false;
    descriptor = openRetrying(path, O_WRONLY | O_CREAT);
  }
  if (descriptor < 0) raiseFileError(errno, FileStep::kOpenForWriting);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    abandon(descriptor, fileErrorNumber(errno, FileStep::kOpenForWriting));
  }
  PosixFile file(descriptor, true, S_ISREG(status.st_mode) && !created);
  file.raiseIfLockedByOthers();
  return file;
}

PosixFile::PosixFile(PosixFile&& other) noexcept
    : descriptor_(other.descriptor_), writing_(other.writing_), cuttable_(other.cuttable_) {
  other.descriptor_ = -1;
}

PosixFile::~PosixFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void PosixFile::raiseIfLockedByOthers() const {
  // Asks, without taking a lock, whether one that another process holds (record or open-file
  // description lock) would stand in the way of this read or write.
  struct flock probe {};
  probe.l_type = writing_ ? F_WRLCK : F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  const int result = retryingOnSignal([&] { return ::fcntl(descriptor_, F_OFD_GETLK, &probe); });
  // A file that cannot carry locks (some devices and pipes) holds none.
  if (result == 0 && probe.l_type != F_UNLCK) throw RunTimeError(error::kLocked);
}

std::size_t PosixFile::read(char* bytes, std::size_t size) {
  raiseIfLockedByOthers();
  const ssize_t count = retryingOnSignal([&] { return ::read(descriptor_, bytes, size); });
  if (count < 0) raiseFileError(errno, FileStep::kTransfer);
  return static_cast<std::size_t>(count);
}

void PosixFile::write(const char* bytes, std::size_t size) {
  raiseIfLockedByOthers();
  const WriteOutcome outcome = writeAll(descriptor_, bytes, size);
  if (outcome.error != 0) raiseFileError(outcome.error, FileStep::kTransfer);
  // A write that takes nothing is a full disk that gives no reason.
  if (outcome.written < size) throw RunTimeError(error::kDiskFull);
}

void PosixFile::truncateToZero() {
  if (!cuttable_) return;
  raiseIfLockedByOthers();
  const int result = retryingOnSignal([&] { return ::ftruncate(descriptor_, 0); });
  if (result < 0) raiseFileError(errno, FileStep::kTransfer);
}

void PosixFile::close() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  // Linux gives the descriptor back even when close reports EINTR; retrying could close another.
  if (::close(descriptor) != 0 && errno != EINTR) raiseFileError(errno, FileStep::kTransfer);
}

}  // namespace klarwort
