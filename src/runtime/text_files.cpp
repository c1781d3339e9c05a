// SPDX-License-Identifier: MIT
#include "runtime/text_files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/dos_path.h"
#include "platform/run_time_error.h"

namespace klarwort {
namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr int kEndOfData = 0x1A;
constexpr int kNoByte = -1;

}  // namespace

struct TextFiles::OpenFile {
  OpenFile(PosixFile opened, bool for_writing, std::string path_key)
      : file(std::move(opened)), writing(for_writing), key(std::move(path_key)) {}

  PosixFile file;
  bool writing;
  /// The upper-cased full path, compared when a file is opened for writing.
  std::string key;
  std::array<char, kBlockSize> buffer{};
  /// Bytes in the buffer: read from the file, or waiting to be written.
  std::size_t fill = 0;
  /// Reading: the next byte of the buffer to be read.
  std::size_t next = 0;
  bool end_of_data = false;
  /// Writing: the old contents have been cut.
  bool cut = false;
};

TextFiles::TextFiles() = default;

TextFiles::~TextFiles() {
  for (const auto& file : files_) {
    if (file) textStore().giveBack(kFileRoom);
  }
}

void TextFiles::openForReading(const TextValue& name, int number) {
  const DosPath path = buildDosPath(name.view());
  checkFreeNumber(number);
  PosixFile file = PosixFile::openForReading(path.system);
  textStore().takeBlock(kFileRoom);
  files_[number] = std::make_unique<OpenFile>(std::move(file), false, path.key);
}

void TextFiles::openForWriting(const TextValue& name, int number) {
  const DosPath path = buildDosPath(name.view());
  checkFreeNumber(number);
  for (const auto& file : files_) {
    if (file && file->key == path.key) throw RunTimeError(error::kFileAlreadyOpen);
  }
  // The room is taken before the file is created, so that a store without room leaves no new
  // empty file behind.
  textStore().takeBlock(kFileRoom);
  try {
    files_[number] =
        std::make_unique<OpenFile>(PosixFile::openForWriting(path.system), true, path.key);
  } catch (...) {
    textStore().giveBack(kFileRoom);
    throw;
  }
}

bool TextFiles::atEndOfFile(int number) {
  OpenFile& file = openFile(number);
  if (file.end_of_data) return true;
  const int byte = peekByte(file);
  if (byte == kNoByte || byte == kEndOfData) file.end_of_data = true;
  return file.end_of_data;
}

TextValue TextFiles::readLine(int number) {
  OpenFile& file = openFile(number);
  const int first = file.end_of_data ? kNoByte : peekByte(file);
  if (first == kNoByte || first == kEndOfData) {
    file.end_of_data = true;
    throw RunTimeError(error::kPastEnd);
  }
  std::string line;
  bool after_line_feed = false;
  while (true) {
    const int byte = peekByte(file);
    if (byte == kNoByte || byte == kEndOfData) {
      file.end_of_data = true;
      break;
    }
    if (byte != kCarriageReturn && byte != 0) {
      // The bytes up to the next CR, NUL or 0x1A in the buffer join the line together.
      const char* const run = file.buffer.data() + file.next;
      const std::size_t most = std::min(file.fill - file.next, TextValue::kMaxLength - line.size());
      std::size_t length = 1;
      while (length < most && run[length] != kCarriageReturn && run[length] != 0 &&
             run[length] != kEndOfData) {
        ++length;
      }
      line.append(run, length);
      file.next += length;
      after_line_feed = run[length - 1] == kLineFeed;
      // Stop at once rather than gather an endless line.
      if (line.size() >= TextValue::kMaxLength) throw RunTimeError(error::kBadArgument);
      continue;
    }
    ++file.next;
    // A CR right after a LF is part of the line (the LF CR form); any other CR ends it.
    if (byte == kCarriageReturn && !after_line_feed) {
      const int following = peekByte(file);
      if (following == kNoByte || following == kEndOfData) {
        file.end_of_data = true;
      } else if (following == kLineFeed) {
        ++file.next;
      }
      break;
    }
    if (byte == 0) continue;
    // A CR right after a LF.
    line.push_back(static_cast<char>(byte));
    after_line_feed = false;
    if (line.size() >= TextValue::kMaxLength) throw RunTimeError(error::kBadArgument);
  }
  return TextValue(line);
}

void TextFiles::writeLine(int number, const TextValue& text) {
  const OpenFile& file = openFile(number);
  if (!file.writing) throw RunTimeError(error::kWrongFileMode);
  put(number, text.view());
  put(number, "\r\n");
}

void TextFiles::closeFile(int number) {
  if (number < 1 || number > kHighestNumber || !files_[number]) return;
  // The number is free and the room back before anything can fail; a failing write below leaves
  // the descriptor to the destructor.
  const std::unique_ptr<OpenFile> file = std::move(files_[number]);
  textStore().giveBack(kFileRoom);
  if (file->writing) {
    if (file->fill > 0) {
      writeBlock(*file);
    } else if (!file->cut) {
      file->file.truncateToZero();
    }
  }
  file->file.close();
}

void TextFiles::closeAll() {
  std::optional<RunTimeError> first_failure;
  for (int number = 1; number <= kHighestNumber; ++number) {
    try {
      closeFile(number);
    } catch (const RunTimeError& failure) {
      if (!first_failure) first_failure = failure;
    }
  }
  if (first_failure) throw *first_failure;
}

TextFiles::OpenFile& TextFiles::openFile(int number) {
  if (number < 1 || number > kHighestNumber || !files_[number]) {
    throw RunTimeError(error::kBadFileNumber);
  }
  return *files_[number];
}

void TextFiles::checkFreeNumber(int number) const {
  if (number < 1 || number > kHighestNumber) throw RunTimeError(error::kBadFileNumber);
  if (files_[number]) throw RunTimeError(error::kFileAlreadyOpen);
}

int TextFiles::peekByte(OpenFile& file) {
  if (file.next == file.fill) {
    const std::size_t count = file.file.read(file.buffer.data(), kBlockSize);
    file.fill = count;
    file.next = 0;
    if (count == 0) return kNoByte;
  }
  return static_cast<unsigned char>(file.buffer[file.next]);
}

void TextFiles::put(int number, std::string_view bytes) {
  OpenFile& file = *files_[number];
  try {
    while (!bytes.empty()) {
      // A block that could not go out before is tried again first.
      if (file.fill == kBlockSize) writeBlock(file);
      const std::size_t count = std::min(kBlockSize - file.fill, bytes.size());
      std::memcpy(file.buffer.data() + file.fill, bytes.data(), count);
      file.fill += count;
      bytes.remove_prefix(count);
    }
    if (file.fill == kBlockSize) writeBlock(file);
  } catch (const RunTimeError& failure) {
    // A full disk ends the file: what reached it stays, the rest is given up.
    if (failure.number() == error::kDiskFull) release(number);
    throw;
  }
}

void TextFiles::writeBlock(OpenFile& file) {
  if (!file.cut) {
    file.file.truncateToZero();
    file.cut = true;
  }
  file.file.write(file.buffer.data(), file.fill);
  file.fill = 0;
}

void TextFiles::release(int number) {
  files_[number].reset();
  textStore().giveBack(kFileRoom);
}

}  // namespace klarwort
