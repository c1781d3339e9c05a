// SPDX-License-Identifier: MIT
#pragma once

#include <dirent.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klarwort {

/// The line that names a directory: "C:\" and the components of the absolute path joined with "\",
/// "C:\" alone for the root. Names are UTF-8 on disk and come out in CP437, "?" for a character the
/// code page lacks.
std::string dosDirectoryLine(std::string_view absolute_path);

/// The working directory as its directory line. Raises 68 when it cannot be obtained (for instance
/// when it has been removed).
std::string workingDirectoryLine();

/// One entry as the listing shows it.
struct ListedEntry {
  /// The name in CP437.
  std::string name;
  /// A directory that its owner may write: the plain directory mark. A read-only directory and
  /// every file have none.
  bool directory_mark = false;
  friend bool operator==(const ListedEntry&, const ListedEntry&) = default;
};

/// Where the listing takes its entries and the free space from.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  /// The next entry, none at the end. A failed read also ends the entries; device faults raise
  /// 57, 71 or 72.
  virtual std::optional<ListedEntry> next() = 0;
  /// The bytes the user may still use on the directory's file system. Raises 57, 71 or 72.
  virtual std::uint64_t freeBytes() = 0;
};

/// The search through the working directory: "." and ".." first in a subdirectory (never at the
/// root), then the entries in the order the system reads them, without hidden entries (a leading
/// dot) and system entries (neither a regular file nor a directory once links are followed).
class WorkingDirectorySearch : public DirectorySearch {
 public:
  /// Opens the working directory. Raises 53 when it cannot be read, 57, 71 or 72 for device faults.
  WorkingDirectorySearch();
  ~WorkingDirectorySearch() override;
  WorkingDirectorySearch(const WorkingDirectorySearch&) = delete;
  WorkingDirectorySearch& operator=(const WorkingDirectorySearch&) = delete;

  std::optional<ListedEntry> next() override;
  std::uint64_t freeBytes() override;

 private:
  /// The entry of a name read from the directory, none when it is not listed.
  std::optional<ListedEntry> entryFor(const char* name) const;

  DIR* directory_;
  /// The name the first read gave, kept until its turn comes.
  std::string first_name_;
  bool has_first_name_ = false;
  /// How many of "." and ".." are still to come before the entries read from the directory.
  int dot_entries_left_ = 0;
  bool ended_ = false;
};

}  // namespace klarwort
