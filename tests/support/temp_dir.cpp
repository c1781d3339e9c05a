// SPDX-License-Identifier: MIT
#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace klarwort::testing {

// Ties a temporary directory and a change of working directory to the lifetime of objects.
// Constructors throw when they fail, while destructors pass an error code to the filesystem calls,
// since an exception leaving a destructor would end the program. The working directory belongs to
// the whole process, so a `WorkingDirectory` inside a `TempDir` should be declared after it and
// thus be undone first.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "klarwort-XXXXXX").string();
  // `mkdtemp` writes the chosen name over the X's, so it needs a writable buffer with a
  // terminating NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write permission first, so read-only test directories can be removed too.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // `chmod` follows symbolic links, so without this test a link could change a directory outside
    // the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      chmod(it->path().c_str(), 0700);
    }
  }
  // The iteration yields only what lies below `path_`, not the directory itself.
  chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
  const auto file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  // The stream closes on return, so the caller finds the bytes written out.
  return file;
}

// A file that cannot be opened reads as an empty string.
std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace klarwort::testing
