// SPDX-License-Identifier: MIT
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/run_time_error.h"
#include "runtime/cp437_literal.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

// Checks how buildDosPath turns a DOS-style name into two forms: `system`, the path used on this
// system, and `key`, the upper-cased form with its drive. The fixture makes a fresh directory
// "sub" the working directory, because relative names start there and count its length. raisedBy
// answers 0 for an accepted name, so tables can hold refused and accepted names alike, and
// driveForm works out the expected key separately from the code under test.
int raisedBy(std::string_view name) {
  try {
    buildDosPath(name);
  } catch (const RunTimeError& failure) {
    return failure.number();
  }
  return 0;
}

// The drive form of a directory of this system: C:\ and its components upper-cased.
std::string driveForm(const std::filesystem::path& directory) {
  // "/tmp/ab" becomes "C:\TMP\AB". The root has no components and would give a bare "C:", so the
  // test for "\" spells its key out.
  std::string key = "C:";
  for (const auto& part : directory.relative_path()) {
    key += '\\';
    for (char byte : part.string()) key += byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
  }
  return key;
}

class DosPathTest : public ::testing::Test {
 protected:
  DosPathTest() : sub_(make(temp_.path() / "sub")), cwd_(sub_) {}

  static std::filesystem::path make(const std::filesystem::path& directory) {
    std::filesystem::create_directory(directory);
    return directory;
  }

  // The order of these members matters: each is initialised from the one before it, and
  // destruction runs backwards, so cwd_ goes before the directory it stands in.
  testing::TempDir temp_;
  std::filesystem::path sub_;
  testing::WorkingDirectory cwd_;
};

TEST_F(DosPathTest, RelativeNamesStartInTheWorkingDirectoryOfDriveC) {
  const DosPath path = buildDosPath("test.htm");
  EXPECT_EQ(path.key, driveForm(sub_) + "\\TEST.HTM");
  EXPECT_EQ(path.system, (sub_ / "test.htm").string());
  EXPECT_EQ(buildDosPath("c:test.htm").key, path.key);
  // "x" need not exist: the ".." after it cancels it by name alone.
  EXPECT_EQ(buildDosPath("C:.\\x\\..\\TEST.htm").key, path.key);
}

TEST_F(DosPathTest, DotsAndBothSeparatorsWalkThePath) {
  const DosPath parent = buildDosPath("..\\x.htm");
  EXPECT_EQ(parent.key, driveForm(temp_.path()) + "\\X.HTM");
  EXPECT_EQ(parent.system, (temp_.path() / "x.htm").string());

  // The walk enters sub, stays at ".", enters a, leaves it at ".." and ends at sub/b.txt.
  const std::string absolute = temp_.path().string() + "/sub\\./a/..\\b.txt";
  EXPECT_EQ(buildDosPath(absolute).system, (sub_ / "b.txt").string());
  EXPECT_EQ(buildDosPath("C:" + absolute).key, driveForm(sub_) + "\\B.TXT");
  EXPECT_EQ(buildDosPath("\\").system, "/");
  EXPECT_EQ(buildDosPath("\\").key, "C:\\");
}

TEST_F(DosPathTest, NoShorteningOfLongComponents) {
  EXPECT_EQ(buildDosPath("abcdefghi.htm").system, (sub_ / "abcdefghi.htm").string());
  EXPECT_EQ(buildDosPath("abcdefghij").key, driveForm(sub_) + "\\ABCDEFGHIJ");
}

TEST_F(DosPathTest, RefusedNames) {
  // Climbing above the root from the working directory.
  std::string above_root;
  for (const auto& part : sub_.relative_path()) {
    (void)part;
    // One step up per component reaches the root; the further one added below the loop climbs past
    // it.
    above_root += "..\\";
  }
  above_root += "..\\x";
  const struct {
    std::string name;
    int number;
  } cases[] = {
      {"", 52},        {"*.htm", 64},     {"dir\\a?.htm", 64}, {"a.b.htm", 64}, {"...", 64},
      {"..x\\a", 64},  {"C:\\..", 64},    {above_root, 64},    {"a+b", 64},     {"a\"b", 64},
      {"a,b", 64},     {"a;b", 64},       {"a<b", 64},         {"a=b", 64},     {"a>b", 64},
      {"a[b", 64},     {"a]b", 64},       {"a|b", 64},         {"ab:c", 64},    {"x\x01y", 64},
      {"D:x.htm", 68}, {"d:\\x.htm", 68}, {"1:x", 68},
  };
  // An empty name gives 52, a malformed one 64 and a drive other than C 68, even when the rest of
  // the name is fine.
  for (const auto& row : cases) EXPECT_EQ(raisedBy(row.name), row.number) << row.name;
  // Wildcards count in the last part of what the name comes to, not of what was typed.
  for (const char* name : {"*\\.", "a*b\\y\\..", "x\\?\\.\\"})
    EXPECT_EQ(raisedBy(name), 64) << name;
  // "a*b\y" ends in y, and in "?\..\y" the wildcard part is cancelled, so neither is refused here.
  for (const char* name : {"a*b\\y", "?\\..\\y"}) EXPECT_EQ(raisedBy(name), 0) << name;
}

TEST_F(DosPathTest, PathsUpTo129BytesInTheDriveForm) {
  // "C:\" and 126 bytes make 129.
  EXPECT_EQ(raisedBy("\\" + std::string(126, 'a')), 0);
  EXPECT_EQ(raisedBy("\\" + std::string(127, 'a')), 64);
  // 3 + 60 + 1 + 66 = 130, one too many: the separator counts, and the limit is on the whole path,
  // not on a component.
  EXPECT_EQ(raisedBy("\\" + std::string(60, 'a') + "\\" + std::string(66, 'b')), 64);
  // Relative names count the working directory too.
  const std::size_t used = driveForm(sub_).size() + 1;
  EXPECT_EQ(raisedBy(std::string(129 - used, 'c')), 0);
  EXPECT_EQ(raisedBy(std::string(130 - used, 'c')), 64);
}

TEST_F(DosPathTest, ExistingEntriesAreFoundRegardlessOfLetterCase) {
  temp_.write("sub/TEST.HTM", "");
  EXPECT_EQ(buildDosPath("test.htm").system, (sub_ / "TEST.HTM").string());
  // The exact spelling wins, then the first match in byte order.
  temp_.write("sub/test.htm", "");
  temp_.write("sub/Test.htm", "");
  EXPECT_EQ(buildDosPath("test.htm").system, (sub_ / "test.htm").string());
  // No entry is spelled this way, so byte order decides: capitals sort before small letters, which
  // puts TEST.HTM ahead of Test.htm and test.htm.
  EXPECT_EQ(buildDosPath("tEST.htm").system, (sub_ / "TEST.HTM").string());
  // Directories too; what does not exist keeps the spelling given.
  make(sub_ / "Bilder");
  EXPECT_EQ(buildDosPath("BILDER\\Neu.txt").system, (sub_ / "Bilder" / "Neu.txt").string());
  EXPECT_EQ(buildDosPath("fehlt\\Neu.txt").system, (sub_ / "fehlt" / "Neu.txt").string());
}

TEST_F(DosPathTest, CodePageNamesAreUtf8OnDisk) {
  // The name goes in as code page bytes, while `system` comes out in UTF-8.
  const DosPath path = buildDosPath(cp437("Grüße.txt").view());
  EXPECT_EQ(path.system, (sub_ / "Grüße.txt").string());
  // Only a to z are upper-cased.
  EXPECT_EQ(path.key, driveForm(sub_) + "\\" + std::string(cp437("GRüßE.TXT").view()));
}

TEST_F(DosPathTest, DeviceNamesGoToTheSystemUnchanged) {
  const DosPath device = buildDosPath("kybd:");
  EXPECT_EQ(device.system, "kybd:");
  EXPECT_EQ(device.key, "KYBD:");
  // The plus sign would be refused in a file name, but text after a device name is not checked
  // that way. LPT4: is no known device, so its colon makes it a bad file name.
  EXPECT_EQ(buildDosPath("Lpt1:a+b").system, "Lpt1:a+b");
  EXPECT_EQ(raisedBy("LPT4:"), 64);
}

TEST_F(DosPathTest, RemovedWorkingDirectoryRaises68) {
  const auto gone = make(temp_.path() / "gone");
  testing::WorkingDirectory inside(gone);
  std::filesystem::remove(gone);
  EXPECT_EQ(raisedBy("x.htm"), 68);
  // A name from the root does not need the working directory, so its loss does no harm.
  EXPECT_EQ(raisedBy("\\x.htm"), 0);
}

}  // namespace
}  // namespace klarwort
