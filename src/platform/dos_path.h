// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace klarwort {

/// A file name made into the path of one file.
struct DosPath {
  /// The full path upper-cased in the drive form (C:\DIR\NAME.EXT), or the upper-cased device name:
  /// two names of one file give the same key.
  std::string key;
  /// The path handed to the system, in UTF-8, each existing component spelled as it is on disk.
  std::string system;
};

/// The longest path, counted in the drive form C:\...
inline constexpr std::size_t kMaxDosPathLength = 129;

/// Builds the path of a name given in code page 437. Drive C: is the root of the file system and
/// the working directory is its current directory; \ and / both separate components.
/// Raises 52 for an empty name, 64 for a name that breaks the name rules and 68 for another drive
/// or a working directory that cannot be found out.
DosPath buildDosPath(std::string_view name);

}  // namespace klarwort
