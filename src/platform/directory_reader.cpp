// SPDX-License-Identifier: MIT
#include "platform/directory_reader.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/cp437.h"
#include "platform/descriptor_io.h"
#include "platform/file_errors.h"
#include "platform/run_time_error.h"

namespace klarwort {

std::string dosDirectoryLine(std::string_view absolute_path) {
  std::string line = "C:\\";
  bool first = true;
  std::size_t start = 0;
  while (start <= absolute_path.size()) {
    std::size_t end = absolute_path.find('/', start);
    if (end == std::string_view::npos) end = absolute_path.size();
    if (end > start) {
      if (!first) line += '\\';
      line += utf8ToCp437(absolute_path.substr(start, end - start), '?');
      first = false;
    }
    start = end + 1;
  }
  return line;
}

std::string workingDirectoryLine() {
  // glibc sizes the buffer itself; a removed directory gives ENOENT.
  std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
  if (path == nullptr || path.get()[0] != '/') throw RunTimeError(error::kDriveNotAvailable);
  return dosDirectoryLine(path.get());
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

WorkingDirectorySearch::WorkingDirectorySearch() : directory_(::opendir(".")) {
  if (directory_ == nullptr) {
    raiseIfDeviceError(errno);
    throw RunTimeError(error::kFileNotFound);
  }
  struct stat here {};
  struct stat root {};
  const bool at_root =
      ::fstat(::dirfd(directory_), &here) == 0 && ::stat("/", &root) == 0 && sameFile(here, root);
  dot_entries_left_ = at_root ? 0 : 2;
  // The first read decides whether the search works at all; later failures only end it.
  errno = 0;
  const dirent* first = ::readdir(directory_);
  if (first == nullptr && errno != 0) {
    const int failure = errno;
    ::closedir(directory_);
    raiseIfDeviceError(failure);
    throw RunTimeError(error::kFileNotFound);
  }
  if (first == nullptr) {
    ended_ = true;
  } else {
    first_name_ = first->d_name;
    has_first_name_ = true;
  }
}

WorkingDirectorySearch::~WorkingDirectorySearch() { ::closedir(directory_); }

std::optional<ListedEntry> WorkingDirectorySearch::next() {
  while (dot_entries_left_ > 0) {
    const char* name = dot_entries_left_ == 2 ? "." : "..";
    --dot_entries_left_;
    if (auto entry = entryFor(name)) return entry;
  }
  while (!ended_) {
    std::string name;
    if (has_first_name_) {
      name = std::move(first_name_);
      has_first_name_ = false;
    } else {
      errno = 0;
      const dirent* read = ::readdir(directory_);
      if (read == nullptr) {
        ended_ = true;
        raiseIfDeviceError(errno);
        break;
      }
      name = read->d_name;
    }
    // "." and ".." came first already; other names with a leading dot are hidden.
    if (name.empty() || name[0] == '.') continue;
    if (auto entry = entryFor(name.c_str())) return entry;
  }
  return std::nullopt;
}

std::uint64_t WorkingDirectorySearch::freeBytes() {
  struct statvfs space {};
  const int result = retryingOnSignal([&] { return ::fstatvfs(::dirfd(directory_), &space); });
  if (result != 0) {
    raiseIfDeviceError(errno);
    // A file system that cannot tell its free space is a fault of the drive, not zero bytes free.
    throw RunTimeError(error::kDeviceError);
  }
  std::uint64_t bytes;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(space.f_bavail),
                             static_cast<std::uint64_t>(space.f_frsize), &bytes)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return bytes;
}

std::optional<ListedEntry> WorkingDirectorySearch::entryFor(const char* name) const {
  struct stat status {};
  // Links are followed: a link counts as what it names, a dangling one as a system entry.
  if (::fstatat(::dirfd(directory_), name, &status, 0) != 0) {
    raiseIfDeviceError(errno);
    return std::nullopt;
  }
  if (S_ISREG(status.st_mode)) return ListedEntry{utf8ToCp437(name, '?'), false};
  if (S_ISDIR(status.st_mode)) {
    return ListedEntry{utf8ToCp437(name, '?'), (status.st_mode & S_IWUSR) != 0};
  }
  return std::nullopt;
}

}  // namespace klarwort
