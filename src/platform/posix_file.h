// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

namespace klarwort {

/// An open file of the system, read or written in whole calls. Every refusal is raised as the
/// run-time error of file_errors.h; a lock that another process holds on the file raises 70 before
/// the file is opened further, read or written.
class PosixFile {
 public:
  /// Opens an existing file for reading. Raises 53, 57, 67, 70, 75 (a directory, too) or 76.
  static PosixFile openForReading(const std::string& path);
  /// Opens a file for writing, creating it when it does not exist, and leaves its contents as they
  /// are. Raises 57, 67, 70, 75 or 76.
  static PosixFile openForWriting(const std::string& path);

  PosixFile(PosixFile&& other) noexcept;
  PosixFile& operator=(PosixFile&&) = delete;
  /// Gives the descriptor back without writing anything: only for a file that is abandoned.
  ~PosixFile();

  /// Reads up to `size` bytes; 0 at the end of the file. Raises 57, 70 or 75.
  std::size_t read(char* bytes, std::size_t size);
  /// Writes all bytes. Raises 61 when the disk takes fewer, 57, 70 or 75.
  void write(const char* bytes, std::size_t size);
  /// Cuts a regular file that was there before the open to length 0; a device has no length to
  /// cut, and a file the open created has nothing to cut. Raises 57, 70, 75.
  void truncateToZero();
  /// Closes the descriptor; it is given back even when the system reports a failure, which is then
  /// raised (61, 57, 75).
  void close();

 private:
  PosixFile(int descriptor, bool writing, bool cuttable)
      : descriptor_(descriptor), writing_(writing), cuttable_(cuttable) {}
  void raiseIfLockedByOthers() const;

  int descriptor_;
  bool writing_;
  bool cuttable_;
};

}  // namespace klarwort
