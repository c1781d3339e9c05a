// SPDX-License-Identifier: MIT
// readLine over arbitrary file contents, read the way the program reads its page: lines joined by
// CR LF into one value until the end of the file.
//
// Input: the first byte tells how often the rest is repeated (1 to 256 times, so that the value
// limit and the store's limit are reached); the rest is the file. Checked: every failure carries
// one of the documented numbers; the store's free room is exactly its capacity less the room of
// the values and the open file that hold it, never negative, never above the capacity; all of it
// comes back at the end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/run_time_error.h"
#include "runtime/text_files.h"
#include "runtime/text_store.h"

namespace {

using klarwort::RunTimeError;
using klarwort::TextFiles;
using klarwort::TextStore;
using klarwort::TextValue;

[[noreturn]] void fail(const char* what, int number = 0) {
  std::fprintf(stderr, "readLine: %s %d\n", what, number);
  std::abort();
}

struct Scratch {
  std::filesystem::path directory;
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
};
Scratch scratch;
std::string page_path;

void checkRoom(std::int32_t held) {
  const std::int32_t free = klarwort::textStore().freeRoom();
  if (free < 0 || free > TextStore::kCapacity) fail("the store's room is out of its bounds", free);
  if (free != TextStore::kCapacity - held)
    fail("the store's room is not what the values hold", free);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char directory[] = "/tmp/klarwort-read-XXXXXX";
  if (::mkdtemp(directory) == nullptr) fail("no scratch directory");
  scratch.directory = directory;
  page_path = scratch.directory / "page.htm";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string piece(reinterpret_cast<const char*>(data) + 1, size - 1);
  {
    std::ofstream file(page_path, std::ios::binary | std::ios::trunc);
    for (int copy = 0; copy <= data[0]; ++copy) file << piece;
  }
  if (klarwort::textStore().freeRoom() != TextStore::kCapacity) fail("room held before the run");
  {
    TextFiles files;
    const TextValue name(page_path);
    std::int32_t held = TextStore::roomFor(name.size());
    files.openForReading(name, 1);
    held += TextFiles::kFileRoom;
    checkRoom(held);

    TextValue page;
    bool first = true;
    try {
      for (;;) {
        if (files.atEndOfFile(1)) break;
        const TextValue line = files.readLine(1);
        checkRoom(held + TextStore::roomFor(page.size()) + TextStore::roomFor(line.size()));
        if (!first) page.append("\r\n");
        page.append(line);
        first = false;
      }
    } catch (const RunTimeError& failure) {
      const int n = failure.number();
      if (n != 5 && n != 14 && n != 52 && n != 57 && n != 62 && n != 70 && n != 75) {
        fail("a number readLine does not give", n);
      }
    }
    checkRoom(held + TextStore::roomFor(page.size()));
    files.closeFile(1);
    checkRoom(held - TextFiles::kFileRoom + TextStore::roomFor(page.size()));
  }
  if (klarwort::textStore().freeRoom() != TextStore::kCapacity) fail("room not given back");
  return 0;
}
