// SPDX-License-Identifier: MIT
#include "platform/case_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "platform/ascii.h"

namespace klarwort {
namespace {

// The spelling of `name` in `directory`, or nothing when no entry matches.
std::optional<std::string> spellingIn(const std::string& directory, const std::string& name) {
  const std::string exact = (directory == "/" ? "" : directory) + "/" + name;
  struct stat status {};
  // Anything but "no such entry" (no permission to look, for instance) is left to the open.
  if (::fstatat(AT_FDCWD, exact.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
    return name;
  }
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return std::nullopt;
  const std::string wanted = upperAscii(name);
  std::optional<std::string> first;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view candidate = entry->d_name;
    if (upperAscii(candidate) == wanted && (!first || candidate < *first)) {
      first = std::string(candidate);
    }
  }
  ::closedir(entries);
  return first;
}

}  // namespace

std::string findRegardlessOfCase(const std::vector<std::string>& components) {
  if (components.empty()) return "/";
  std::string path;
  bool found = true;
  for (const std::string& component : components) {
    std::string spelled = component;
    // Below a component that does not exist nothing can be found.
    if (found) {
      const auto on_disk = spellingIn(path.empty() ? "/" : path, component);
      found = on_disk.has_value();
      if (found) spelled = *on_disk;
    }
    path += "/";
    path += spelled;
  }
  return path;
}

}  // namespace klarwort
