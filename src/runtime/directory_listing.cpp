// SPDX-License-Identifier: MIT
#include "runtime/directory_listing.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/run_time_error.h"

namespace klarwort {

namespace {

constexpr std::size_t kNameWidth = 8;
constexpr std::size_t kExtensionWidth = 4;

// Bytes that the console acts on instead of showing them (beep, tab, line ends, cursor moves,
// blanking). A name on disk may hold them; shown as "?" like a character the code page lacks, so a
// name can neither clear the screen nor break the fields.
bool actsOnConsole(unsigned char byte) {
  return byte == 0x07 || (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1F);
}

std::string shown(std::string_view bytes) {
  std::string result(bytes);
  std::replace_if(
      result.begin(), result.end(),
      [](char c) { return actsOnConsole(static_cast<unsigned char>(c)); }, '?');
  return result;
}

std::string padded(std::string_view part, std::size_t width) {
  std::string field(part.substr(0, width));
  field.resize(width, ' ');
  return field;
}

}  // namespace

std::string listingField(const ListedEntry& entry) {
  const std::string_view name = entry.name;
  const std::size_t name_end = std::min(name.find('.'), kNameWidth);
  const std::string_view stem = name.substr(0, std::min(name_end, name.size()));
  const std::string_view rest = name.substr(stem.size());
  return shown(padded(stem, kNameWidth) + padded(rest, kExtensionWidth)) +
         (entry.directory_mark ? "<DIR> " : "      ");
}

void listDirectory(ConsoleOutput& console) {
  const std::string line = workingDirectoryLine();
  console.writeBytes(shown(line));
  console.lineEnd();
  // The directory line is on the screen before the search can fail.
  console.flush();
  WorkingDirectorySearch search;
  listEntries(console, search);
}

void listEntries(ConsoleOutput& console, DirectorySearch& search) {
  std::optional<ListedEntry> entry = search.next();
  if (!entry) {
    console.flush();
    throw RunTimeError(error::kFileNotFound);
  }
  for (; entry; entry = search.next()) {
    console.writeBytes(listingField(*entry));
    if (console.consoleColumn() - 1 + kListingFieldWidth >= console.consoleWidth()) {
      console.lineEnd();
    }
  }
  console.lineEnd();
  // The count is shown in full; only a figure beyond the console's number range is capped.
  const std::uint64_t free_bytes = search.freeBytes();
  const auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  console.printCount(static_cast<std::int64_t>(std::min(free_bytes, largest)));
  console.writeBytes("Bytes frei");
  console.lineEnd();
  console.flush();
}

}  // namespace klarwort
