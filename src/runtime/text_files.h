// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/posix_file.h"
#include "runtime/text_store.h"
#include "runtime/text_value.h"

namespace klarwort {

/// The program's sequential text files, known by the numbers 1 to 255. Files are read and written
/// in blocks of 512 bytes through a buffer whose room comes from the text store. A file stays open
/// until it is closed, whatever unwinds past the code that opened it.
class TextFiles {
 public:
  static constexpr int kHighestNumber = 255;
  static constexpr std::size_t kBlockSize = 512;
  /// Room an open file holds in the text store: its buffer, kept like a value of 512 bytes.
  static constexpr std::int32_t kFileRoom = TextStore::roomFor(kBlockSize);

  TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  /// Gives back descriptors and room without writing: the program ends through closeAll().
  ~TextFiles();

  /// Opens an existing file at its first byte. Raises 7, 52, 53, 55, 57, 64, 67, 68, 70, 75, 76.
  void openForReading(const TextValue& name, int number);
  /// Opens or creates a file; its old contents are cut when the first block is written or at
  /// close. Raises 7, 52, 55, 57, 64, 67, 68, 70, 75, 76.
  void openForWriting(const TextValue& name, int number);
  /// Whether no byte is left before the end of the file or a byte 0x1A. Raises 52, 57, 70, 75.
  bool atEndOfFile(int number);
  /// The next line without its line end. Raises 5 for a line of 32767 bytes or more, 14, 52, 57,
  /// 62 when no byte is left, 70, 75; the file stays open.
  TextValue readLine(int number);
  /// Adds the text's bytes unchanged and CR LF. Raises 52, 54 for a file being read, 57, 70, 75,
  /// and 61 for a full disk, which closes the file first.
  void writeLine(int number, const TextValue& text);
  /// Writes what is buffered, cuts an unwritten file and closes it; a number that is not open is
  /// left alone. The file is closed before any failure is raised (57, 61, 70, 75).
  void closeFile(int number);
  /// Closes every open file as closeFile does; a failure still closes all the others, and then the
  /// first failure is raised.
  void closeAll();

 private:
  struct OpenFile;

  OpenFile& openFile(int number);
  void checkFreeNumber(int number) const;
  int peekByte(OpenFile& file);
  void put(int number, std::string_view bytes);
  void writeBlock(OpenFile& file);
  void release(int number);

  std::array<std::unique_ptr<OpenFile>, kHighestNumber + 1> files_;
};

}  // namespace klarwort
