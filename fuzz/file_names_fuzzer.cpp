// SPDX-License-Identifier: MIT
// The file-name rules and the lookup regardless of letter case: arbitrary names, in code page 437,
// over a small real directory tree (the working directory is one of its folders).
//
// Checked for every name: a refusal carries one of the rules' numbers; an accepted name comes to
// a drive path of at most 129 bytes whose every part obeys the rules, and a system path of the
// same parts, each the one the lookup must pick; the drive path names itself again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/run_time_error.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view name) {
  std::fprintf(stderr, "file names: %s (name of %zu bytes)\n", what, name.size());
  std::abort();
}

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& byte : upper) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return upper;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Whether `part` (UTF-8) is spelled exactly so as a part of the typed name.
bool typed(std::string_view name, const std::string& part) {
  const std::string wanted = klarwort::utf8ToCp437(part, '?');
  std::size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;  // past a drive
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == wanted) return true;
    start = end + 1;
  }
  return false;
}

bool isDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* entries = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(entries)) names.emplace_back(entry->d_name);
    ::closedir(entries);
  }
  return names;
}

void make(const std::string& path, bool directory) {
  if (directory) {
    ::mkdir(path.c_str(), 0755);
  } else {
    std::ofstream(path) << "x";
  }
}

// The rules for one part of an accepted drive path.
void checkPart(const std::string& part, std::string_view name) {
  constexpr std::string_view kRefused = "\"+,:;<=>[]|";
  if (part.empty() || part == "." || part.rfind("..", 0) == 0) fail("a dot part stays", name);
  int dots = 0;
  for (const char byte : part) {
    if (static_cast<unsigned char>(byte) < 0x20) fail("a control byte in a part", name);
    if (kRefused.find(byte) != std::string_view::npos) fail("a refused byte in a part", name);
    if (byte >= 'a' && byte <= 'z') fail("a small letter in the drive path", name);
    if (byte == '.' && ++dots > 1) fail("a second dot in a part", name);
  }
}

void checkAccepted(std::string_view name, const klarwort::DosPath& path) {
  if (path.key.rfind("C:\\", 0) != 0) {
    // Only the devices are handed over as they are.
    if (name.size() < 5 || name[4] != ':') fail("a name neither on drive C: nor a device", name);
    if (path.key != upperAscii(name) || path.system != klarwort::cp437ToUtf8(name)) {
      fail("a device name changed on the way", name);
    }
    return;
  }
  if (path.key.size() > klarwort::kMaxDosPathLength) fail("a path beyond 129 bytes", name);
  const std::vector<std::string> parts = split(std::string_view(path.key).substr(3), '\\');
  if (path.system.empty() || path.system.front() != '/') fail("a relative system path", name);
  const std::vector<std::string> system = split(std::string_view(path.system).substr(1), '/');
  if (parts.size() != system.size()) fail("drive and system paths of other lengths", name);
  for (const std::string& part : parts) checkPart(part, name);
  if (!parts.empty() && parts.back().find_first_of("*?") != std::string::npos) {
    fail("a wildcard in the last part", name);
  }

  std::string directory = "/";
  bool exists = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (upperAscii(klarwort::utf8ToCp437(system[i], '?')) != parts[i]) {
      fail("a system part that is not the drive part", name);
    }
    if (exists && isDirectory(directory)) {
      // An entry that matches regardless of case must be found when one exists: the one spelled
      // as typed, else the first in byte order.
      bool found = false;
      std::string first;
      for (const std::string& entry : entriesOf(directory)) {
        if (entry == system[i]) found = true;
        if (upperAscii(entry) == upperAscii(system[i]) && (first.empty() || entry < first)) {
          first = entry;
        }
      }
      if (!first.empty() && !found) fail("an existing entry not found regardless of case", name);
      if (found && system[i] != first && !typed(name, system[i])) {
        fail("a matching entry picked that is neither typed nor the first", name);
      }
      exists = found;
    } else {
      exists = false;
    }
    directory += (directory == "/" ? "" : "/") + system[i];
  }
  try {
    if (klarwort::buildDosPath(path.key).key != path.key)
      fail("the drive path names another", name);
  } catch (const klarwort::RunTimeError&) {
    fail("the drive path of an accepted name is refused", name);
  }
}

// The tree lives as long as the fuzzer.
struct Tree {
  std::filesystem::path root;
  std::string working_directory;  // names are taken there
  int home = -1;                  // and the fuzzer's own working directory comes back after
  ~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};
Tree tree;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char root[] = "/tmp/klarwort-names-XXXXXX";
  if (::mkdtemp(root) == nullptr) {
    std::perror("file names: mkdtemp");
    std::abort();
  }
  const std::string base = root;
  tree.root = base;
  for (const char* entry : {"/Sub/", "/Sub/Bilder/", "/other/", "/other/deep/"}) {
    make(base + entry, true);
  }
  for (const char* entry : {"/Sub/Page.htm", "/Sub/page.HTM", "/Sub/PAGE.HTM",
                            "/Sub/Bilder/Neu.txt", "/other/X.TXT", "/other/deep/a.b"}) {
    make(base + entry, false);
  }
  tree.working_directory = base + "/Sub";
  tree.home = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (::chdir(tree.working_directory.c_str()) != 0) fail("cannot enter the tree", name);
  try {
    checkAccepted(name, klarwort::buildDosPath(name));
  } catch (const klarwort::RunTimeError& refusal) {
    const int number = refusal.number();
    if (number == 52 && !name.empty()) fail("52 for a name that is not empty", name);
    if (number != 52 && number != 64 && number != 68) fail("a number the rules do not give", name);
  }
  if (::fchdir(tree.home) != 0) fail("cannot go back", name);
  return 0;
}
