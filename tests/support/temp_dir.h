// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace klarwort::testing {

/// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes a file below the directory and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;
  /// The bytes of a file below the directory.
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

/// Runs the body with the process's working directory set to `directory`, then sets it back.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& directory);
  ~WorkingDirectory();

 private:
  std::filesystem::path previous_;
};

}  // namespace klarwort::testing
