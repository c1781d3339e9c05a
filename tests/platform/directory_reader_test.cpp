// SPDX-License-Identifier: MIT
#include "platform/directory_reader.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/run_time_error.h"
#include "support/raised_by.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

namespace fs = std::filesystem;

using testing::raisedBy;

// The names of a directory in the order the system reads them.
std::vector<std::string> readdirOrder(const fs::path& directory) {
  // Each name is copied at once, since the entry readdir returns may be overwritten by the next
  // call on the same stream.
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

// Drains the search: next() gives one entry per call and nullopt at the end, so the search is used
// up afterwards.
std::vector<ListedEntry> allEntries(DirectorySearch& search) {
  std::vector<ListedEntry> entries;
  while (auto entry = search.next()) entries.push_back(*entry);
  return entries;
}

// Binds a socket at `path`; the descriptor is closed again, the socket file stays.
void makeSocket(const fs::path& path) {
  const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds leaves the last zero of the initialised address in
  // place as terminator.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // ASSERT_EQ returns from the function it stands in, which is why this helper is void; the
  // calling test goes on.
  ASSERT_EQ(bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  close(descriptor);
}

TEST(DirectoryLineTest, ComponentsJoinedWithBackslashesInCp437) {
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"/", "C:\\"},
      {"/tmp", "C:\\tmp"},
      {"/tmp/a b/c.d", "C:\\tmp\\a b\\c.d"},
      {"/tmp/x/", "C:\\tmp\\x"},
      {"/H\xC3\xA4user", "C:\\H\x84user"},      // ä is 0x84
      {"/\xE6\x97\xA5\xE6\x9C\xAC", "C:\\??"},  // characters CP437 lacks
  };
  // A trailing slash adds no empty component, and a character without a code page byte becomes one
  // question mark: the six UTF-8 bytes of the last path give two.
  for (const auto& c : cases) EXPECT_EQ(dosDirectoryLine(c.path), c.line) << c.path;
}

TEST(DirectoryLineTest, WorkingDirectoryAndItsRemoval) {
  testing::TempDir temp;
  fs::create_directory(temp.path() / "gone");
  {
    testing::WorkingDirectory here(temp.path() / "gone");
    // The system reports the working directory with symbolic links resolved, so the expected line
    // is built from the canonical path.
    EXPECT_EQ(workingDirectoryLine(),
              dosDirectoryLine(fs::canonical(temp.path() / "gone").string()));
    // A directory can be removed while it is the working directory; after that its path can no
    // longer be determined.
    fs::remove(temp.path() / "gone");
    EXPECT_EQ(raisedBy([] { workingDirectoryLine(); }), error::kDriveNotAvailable);
  }
}

TEST(WorkingDirectorySearchTest, ListsFilesAndDirectoriesInReadOrderDotsFirst) {
  testing::TempDir temp;
  temp.write("readme.txt", "x");
  temp.write("MAKEFILE", "x");
  temp.write(".hidden", "x");
  fs::create_directory(temp.path() / "sub");
  fs::create_directory(temp.path() / ".git");
  fs::create_directory(temp.path() / "locked");
  // Without write permission the directory is still listed, but its flag is false where that of
  // "sub" is true. The link "to-dir" leads here and shares that flag.
  chmod((temp.path() / "locked").c_str(), 0555);
  ASSERT_EQ(mkfifo((temp.path() / "pipe").c_str(), 0600), 0);
  // Of the 13 names made here 6 must stay out: the two hidden ones, the pipe, the socket, the
  // dangling link and the link to a device.
  makeSocket(temp.path() / "sock");
  fs::create_symlink("nowhere", temp.path() / "dangling");
  fs::create_symlink("readme.txt", temp.path() / "to-file");
  fs::create_symlink("/dev/null", temp.path() / "to-device");
  fs::create_symlink("locked", temp.path() / "to-dir");
  temp.write("gr\xC3\xBC\xC3\x9F.txt", "x");  // grüß.txt

  // Given the listed names with their marks, in the order the system reads them.
  const std::map<std::string, ListedEntry> listed = {
      {"readme.txt", {"readme.txt", false}},
      {"MAKEFILE", {"MAKEFILE", false}},
      {"sub", {"sub", true}},
      {"locked", {"locked", false}},
      {"to-file", {"to-file", false}},
      {"to-dir", {"to-dir", false}},
      {"gr\xC3\xBC\xC3\x9F.txt", {"gr\x81\xE1.txt", false}},
  };
  std::vector<ListedEntry> expected = {{".", true}, {"..", true}};
  for (const auto& name : readdirOrder(temp.path())) {
    if (const auto it = listed.find(name); it != listed.end()) expected.push_back(it->second);
  }
  // Guards the expectation itself: 7 listed names and the two dots make 9, so a name the file
  // system stored differently shows up here and not as a puzzling mismatch below.
  ASSERT_EQ(expected.size(), listed.size() + 2);

  // When the working directory is searched, then exactly those come, "." and ".." first.
  testing::WorkingDirectory here(temp.path());
  WorkingDirectorySearch search;
  EXPECT_EQ(allEntries(search), expected);
  // A search that has reached its end stays there.
  EXPECT_EQ(search.next(), std::nullopt);
}

TEST(WorkingDirectorySearchTest, DotsTakeTheMarksOfTheirDirectories) {
  testing::TempDir temp;
  fs::create_directory(temp.path() / "ro");
  fs::create_directory(temp.path() / "ro" / "inner");
  // The mode changes only after "inner" exists, because nothing can be created in a directory
  // without write permission. Then "." is the writable inner directory and ".." the read-only one.
  chmod((temp.path() / "ro").c_str(), 0555);
  testing::WorkingDirectory here(temp.path() / "ro" / "inner");
  WorkingDirectorySearch search;
  EXPECT_EQ(allEntries(search), (std::vector<ListedEntry>{{".", true}, {"..", false}}));
}

TEST(WorkingDirectorySearchTest, RootHasNoDotsAndNoHiddenEntries) {
  testing::WorkingDirectory here("/");
  WorkingDirectorySearch search;
  const auto entries = allEntries(search);
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(entries.empty());
  for (const auto& entry : entries) EXPECT_NE(entry.name[0], '.') << entry.name;
}

TEST(WorkingDirectorySearchTest, FreeBytesAreTheUsersAvailableSpace) {
  testing::TempDir temp;
  testing::WorkingDirectory here(temp.path());
  const auto available = [&] {
    struct statvfs space {};
    EXPECT_EQ(statvfs(temp.path().c_str(), &space), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes
    // first so that the product is formed in 64 bits.
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  };
  WorkingDirectorySearch search;
  // Other programs may write meanwhile: the figure lies between a reading before and one after.
  const std::uint64_t before = available();
  const std::uint64_t free_bytes = search.freeBytes();
  const std::uint64_t after = available();
  // Space may shrink or grow between the two readings, so either can be the lower bound.
  EXPECT_GE(free_bytes, std::min(before, after));
  EXPECT_LE(free_bytes, std::max(before, after));
  EXPECT_GT(free_bytes, 0u);
}

}  // namespace
}  // namespace klarwort
