// SPDX-License-Identifier: MIT
#include "platform/dos_path.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/case_lookup.h"
#include "platform/cp437.h"
#include "platform/run_time_error.h"

namespace klarwort {
namespace {

constexpr std::array<std::string_view, 9> kDevicePrefixes = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                             "LPT1", "LPT2", "LPT3", "PIPE"};
constexpr std::string_view kRefusedBytes = "\"+,:;<=>[]|";

bool isDeviceName(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  const std::string prefix = upperAscii(name.substr(0, 4));
  for (std::string_view device : kDevicePrefixes) {
    if (prefix == device) return true;
  }
  return false;
}

bool isSeparator(char byte) { return byte == '\\' || byte == '/'; }

// One component of the path: as it is spelled on disk (UTF-8) and upper-cased in code page 437.
struct Component {
  std::string system;
  std::string key;
  bool typed = false;  // from the name, not from the working directory
};

class PathBuilder {
 public:
  void add(Component component) {
    // "C:" and a backslash before every component.
    length_ += 1 + component.key.size();
    if (length_ > kMaxDosPathLength) throw RunTimeError(error::kBadFileName);
    components_.push_back(std::move(component));
  }
  void goUp() {
    if (components_.empty()) throw RunTimeError(error::kBadFileName);
    length_ -= 1 + components_.back().key.size();
    components_.pop_back();
  }

  // Wildcards are refused in the last part of what the name comes to, however it got there
  // (`*\.` names the file `*`); the working directory's own names are no part of the name.
  void checkLastComponent() const {
    if (components_.empty() || !components_.back().typed) return;
    if (components_.back().key.find_first_of("*?") != std::string::npos) {
      throw RunTimeError(error::kBadFileName);
    }
  }

  DosPath result() const {
    DosPath path{"C:", {}};
    std::vector<std::string> system;
    for (const Component& component : components_) {
      path.key += '\\';
      path.key += component.key;
      system.push_back(component.system);
    }
    if (components_.empty()) path.key += '\\';
    path.system = findRegardlessOfCase(system);
    return path;
  }

 private:
  std::vector<Component> components_;
  std::size_t length_ = 2;
};

void addWorkingDirectory(PathBuilder& path) {
  std::array<char, PATH_MAX> buffer{};
  // The working directory may have been removed: its drive has no current directory any more.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    throw RunTimeError(error::kDriveNotAvailable);
  }
  const std::string_view directory = buffer.data();
  std::size_t start = 1;
  while (start < directory.size()) {
    std::size_t end = directory.find('/', start);
    if (end == std::string_view::npos) end = directory.size();
    const std::string system(directory.substr(start, end - start));
    // It is already a directory of this system: only its length and its key matter here.
    path.add({system, upperAscii(utf8ToCp437(system, '?')), false});
    start = end + 1;
  }
}

// Refusals for a typed component that is neither "." nor "..".
void checkComponent(std::string_view component) {
  if (component.size() >= 2 && component.substr(0, 2) == "..") {
    throw RunTimeError(error::kBadFileName);
  }
  int dots = 0;
  for (char byte : component) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || kRefusedBytes.find(byte) != std::string_view::npos) {
      throw RunTimeError(error::kBadFileName);
    }
    if (byte == '.' && ++dots > 1) throw RunTimeError(error::kBadFileName);
  }
}

}  // namespace

DosPath buildDosPath(std::string_view name) {
  if (name.empty()) throw RunTimeError(error::kBadFileNumber);
  if (isDeviceName(name)) return {upperAscii(name), cp437ToUtf8(name)};

  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    // Linux has one file system: drive C:.
    if (upperAscii(name[0]) != 'C') throw RunTimeError(error::kDriveNotAvailable);
    rest.remove_prefix(2);
  }
  PathBuilder path;
  if (rest.empty() || !isSeparator(rest.front())) addWorkingDirectory(path);

  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    if (end > start) pieces.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string_view piece : pieces) {
    if (piece == ".") continue;
    if (piece == "..") {
      path.goUp();
      continue;
    }
    checkComponent(piece);
    path.add({cp437ToUtf8(piece), upperAscii(piece), true});
  }
  path.checkLastComponent();
  return path.result();
}

}  // namespace klarwort
