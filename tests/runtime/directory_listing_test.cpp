// SPDX-License-Identifier: MIT
#include "runtime/directory_listing.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/run_time_error.h"
#include "platform/virtual_display.h"
#include "support/raised_by.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

namespace fs = std::filesystem;

using testing::raisedBy;

// Counts the space open to unprivileged users, in units of the fragment size. The cast comes
// before the multiplication so that the product is computed in 64 bits.
std::uint64_t availableBytes(const fs::path& directory) {
  struct statvfs space {};
  EXPECT_EQ(statvfs(directory.c_str(), &space), 0);
  return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

// A search over given entries and a given free space.
class ListedSearch : public DirectorySearch {
 public:
  // Hands out the entries in the given order, each once, and then reports the end with
  // std::nullopt. "." and ".." are not added, so a test gets just what it lists.
  ListedSearch(std::deque<ListedEntry> entries, std::uint64_t free_bytes)
      : entries_(std::move(entries)), free_bytes_(free_bytes) {}
  std::optional<ListedEntry> next() override {
    if (entries_.empty()) return std::nullopt;
    ListedEntry entry = entries_.front();
    entries_.pop_front();
    return entry;
  }
  std::uint64_t freeBytes() override { return free_bytes_; }

 private:
  std::deque<ListedEntry> entries_;
  std::uint64_t free_bytes_;
};

class DirectoryListingTest : public ::testing::Test {
 protected:
  void useWidth(int width) {
    // The console refers to the display, so it has to go before the display is replaced.
    out_.reset();
    display_ = std::make_unique<VirtualDisplay>(width, 25);
    out_ = std::make_unique<ConsoleOutput>(*display_);
  }
  // A row as the display shows it, so that a missing flush shows too.
  std::string row(int r) const {
    std::string text;
    for (int c = 1; c <= display_->width(); ++c) text += static_cast<char>(display_->cell(r, c));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // The fields of a directory's entries in the order the system reads them, after "." and "..".
  static std::vector<std::string> fieldsInReadOrder(
      const fs::path& directory, const std::map<std::string, std::string>& fields) {
    // The system's read order is not sorted and can differ between file systems, so the expected
    // order is taken from the directory itself. "." and ".." are placed first by hand, and names
    // that are not in the map are skipped.
    std::vector<std::string> ordered = {"        .   <DIR> ", "        ..  <DIR> "};
    DIR* dir = opendir(directory.c_str());
    while (const dirent* entry = readdir(dir)) {
      if (const auto it = fields.find(entry->d_name); it != fields.end()) {
        ordered.push_back(it->second);
      }
    }
    closedir(dir);
    // A name in the map that the directory does not hold would make the list too short; the 2
    // stands for the "." and ".." fields.
    EXPECT_EQ(ordered.size(), fields.size() + 2);
    return ordered;
  }
  // The fields joined into rows of `per_row`, without the blanks at the end of each row.
  static std::vector<std::string> rowsOf(const std::vector<std::string>& fields, int per_row) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Index 0 also starts a row, so back() has a row to refer to from the first field on.
      if (i % per_row == 0) rows.emplace_back();
      rows.back() += fields[i];
    }
    for (auto& text : rows) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    return rows;
  }
  // Other programs may use or free space during the test, so the number only has to lie between
  // two measurements, whichever of them is larger.
  void expectFreeSpaceLine(int r, std::uint64_t low, std::uint64_t high) {
    const std::string text = row(r);
    // A failed ASSERT leaves only this helper, and the calling test goes on. The check also makes
    // sure that the text is long enough for the cut below.
    ASSERT_TRUE(text.starts_with(" ") && text.ends_with(" Bytes frei")) << text;
    // Of the 12 characters left out, one is the leading blank and 11 are " Bytes frei".
    const std::uint64_t shown = std::stoull(text.substr(1, text.size() - 12));
    EXPECT_GE(shown, std::min(low, high));
    EXPECT_LE(shown, std::max(low, high));
  }

  std::unique_ptr<VirtualDisplay> display_ = std::make_unique<VirtualDisplay>(80, 25);
  std::unique_ptr<ConsoleOutput> out_ = std::make_unique<ConsoleOutput>(*display_);
};

// A field is 18 characters wide: 8 for the name, 4 for the extension with its dot, and 6 for the
// directory marker or blanks. The extension starts at the first dot, as "a.b.c" shows, and "." and
// ".." appear in the extension part.
TEST(ListingFieldTest, NameExtensionAndMarkerFields) {
  const struct {
    ListedEntry entry;
    const char* field;
  } cases[] = {
      {{"readme.txt", false}, "readme  .txt      "},
      {{"MAKEFILE", false}, "MAKEFILE          "},
      {{"a.c", false}, "a       .c        "},
      {{"sub", true}, "sub         <DIR> "},
      {{"locked", false}, "locked            "},
      {{".", true}, "        .   <DIR> "},
      {{"..", true}, "        ..  <DIR> "},
      // Longer names are cut to the fields: the extension field goes on where the name stopped.
      {{"notes.markdown", false}, "notes   .mar      "},
      {{"verylongname.txt", false}, "verylongname      "},
      {{"a.b.c", false}, "a       .b.c      "},
      {{"gr\x81\xE1.txt", false}, "gr\x81\xE1    .txt      "},
      // Bytes the console would act on cannot move the cursor or blank the screen.
      {{"a\x0C\x07.\x0A", false}, "a??     .?        "},
  };
  for (const auto& c : cases) EXPECT_EQ(listingField(c.entry), c.field) << c.entry.name;
}

// Four fields fill 72 columns. Another 18 would not fit, so the line is ended after the fourth
// entry, and the line end before the free space then leaves row 3 empty.
TEST_F(DirectoryListingTest, ExactlyFourEntriesAt80ColumnsLeaveAnEmptyLine) {
  testing::TempDir temp;
  temp.write("readme.txt", "x");
  temp.write("MAKEFILE", "x");
  const auto fields = fieldsInReadOrder(
      temp.path(), {{"readme.txt", "readme  .txt      "}, {"MAKEFILE", "MAKEFILE          "}});
  testing::WorkingDirectory here(temp.path());
  // Measured on both sides of the listing, to give the limits for the number it shows.
  const std::uint64_t before = availableBytes(temp.path());
  listDirectory(*out_);
  const std::uint64_t after = availableBytes(temp.path());

  EXPECT_EQ(row(1), dosDirectoryLine(fs::canonical(temp.path()).string()));
  EXPECT_EQ(row(2), rowsOf(fields, 4)[0]);
  EXPECT_EQ(row(3), "");
  expectFreeSpaceLine(4, before, after);
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(out_->cursor(), (ScreenPosition{5, 1}));
}

TEST_F(DirectoryListingTest, FiveEntriesAt80ColumnsPutOneOnTheSecondLine) {
  testing::TempDir temp;
  temp.write("a.c", "x");
  temp.write("notes", "x");
  fs::create_directory(temp.path() / "locked");
  // The directory has no write permission, and its expected field has no <DIR> marker.
  chmod((temp.path() / "locked").c_str(), 0555);
  const auto fields = fieldsInReadOrder(temp.path(), {{"a.c", "a       .c        "},
                                                      {"notes", "notes             "},
                                                      {"locked", "locked            "}});
  testing::WorkingDirectory here(temp.path());
  listDirectory(*out_);

  // Four fields go on the first row and one on the second. That row still has space, so its line
  // is ended only once and the free space follows directly.
  const auto rows = rowsOf(fields, 4);
  EXPECT_EQ(row(2), rows[0]);
  EXPECT_EQ(row(3), rows[1]);
  EXPECT_TRUE(row(4).ends_with(" Bytes frei")) << row(4);
}

TEST_F(DirectoryListingTest, TwoEntriesAt40Columns) {
  useWidth(40);
  testing::TempDir temp;
  temp.write("one.txt", "x");
  temp.write("two", "x");
  // This name is left out of the expected fields, because the listing does not show it.
  temp.write(".hidden", "x");
  fs::create_directory(temp.path() / "dir");
  const auto fields = fieldsInReadOrder(temp.path(), {{"one.txt", "one     .txt      "},
                                                      {"two", "two               "},
                                                      {"dir", "dir         <DIR> "}});
  testing::WorkingDirectory here(temp.path());
  listDirectory(*out_);

  // Two fields take 36 of the 40 columns and a third would not fit. The five entries, "." and ".."
  // among them, therefore need three rows.
  const auto rows = rowsOf(fields, 2);
  // This has to stop the test on a mismatch, since the rows are indexed below.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(row(2), rows[0]);
  EXPECT_EQ(row(3), rows[1]);
  EXPECT_EQ(row(4), rows[2]);
  EXPECT_TRUE(row(5).ends_with(" Bytes frei")) << row(5);
}

TEST_F(DirectoryListingTest, LineFillingCountsFromTheConsolesColumn) {
  // After the first entry the column, counted from 0, is 61 or 62: 61 + 18 < 80 keeps the line.
  const struct {
    int lead;
    std::string first_row;
    std::string second_row;
  } cases[] = {
      // "y" then ends in column 80, so its line is ended at once and an empty line follows.
      {43, std::string(43, '-') + "x                 y", ""},
      {44, std::string(44, '-') + "x", "y"},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh screen, because the text is expected from row 1 on.
    useWidth(80);
    // The dashes move the console's column before the listing starts. With 44 of them the first
    // entry ends at 62, and 62 + 18 is no longer below 80, so "y" goes to the next row.
    out_->writeBytes(std::string(c.lead, '-'));
    ListedSearch search({{"x", false}, {"y", false}}, 0);
    listEntries(*out_, search);
    EXPECT_EQ(row(1), c.first_row);
    EXPECT_EQ(row(2), c.second_row);
    EXPECT_EQ(row(3), " 0 Bytes frei");
  }
}

TEST_F(DirectoryListingTest, FreeSpaceShownInFull) {
  // The values lie on both sides of the signed 32-bit limit, and the last one is beyond 32 bits
  // altogether.
  const std::uint64_t cases[] = {0, 2147483647, 2147483648, 5000000000000};
  int r = 1;
  for (const std::uint64_t free_bytes : cases) {
    ListedSearch search({{"x", false}}, free_bytes);
    listEntries(*out_, search);
    EXPECT_EQ(row(r + 1), " " + std::to_string(free_bytes) + " Bytes frei");
    // Each listing takes two rows, one for the entry and one for the free space.
    r += 2;
  }
}

TEST_F(DirectoryListingTest, NoEntryRaises53AfterTheDirectoryLine) {
  out_->writeBytes("C:\\");
  out_->lineEnd();
  ListedSearch search({}, 1000);
  // The error comes before any free space is written, so row 2 stays empty. Row 1 is read from the
  // display, so the line already written must have been shown by then.
  EXPECT_EQ(raisedBy([&] { listEntries(*out_, search); }), error::kFileNotFound);
  EXPECT_EQ(row(1), "C:\\");
  EXPECT_EQ(row(2), "");
}

TEST_F(DirectoryListingTest, RemovedWorkingDirectoryRaises68AndWritesNothing) {
  testing::TempDir temp;
  fs::create_directory(temp.path() / "gone");
  testing::WorkingDirectory here(temp.path() / "gone");
  // The directory is removed only after the test has entered it, which leaves the process in a
  // working directory that no longer has a path.
  fs::remove(temp.path() / "gone");
  EXPECT_EQ(raisedBy([&] { listDirectory(*out_); }), error::kDriveNotAvailable);
  // The error has to come before the directory line is written, so the screen and the cursor are
  // as they were at the start.
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(out_->cursor(), (ScreenPosition{1, 1}));
}

}  // namespace
}  // namespace klarwort
