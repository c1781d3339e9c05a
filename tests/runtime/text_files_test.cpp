// SPDX-License-Identifier: MIT
#include "runtime/text_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/raised_by.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::raisedBy;

TextValue text(std::string_view bytes) { return TextValue(bytes); }

// Values that leave exactly `free` bytes of the store's room.
std::vector<TextValue> fillStoreLeaving(std::int32_t free) {
  // The room stays taken only while these values live, so a caller has to keep the returned vector
  // for as long as the store should be full.
  std::vector<TextValue> held;
  while (textStore().freeRoom() > free) {
    // Takes the room in pieces of at most 30000. With 70100 bytes free and 100 to leave, the
    // values take 30000, 30000 and 10000. A rest below 4 bytes is too small for a two-byte value
    // and ends the loop.
    const std::int32_t room = std::min<std::int32_t>(textStore().freeRoom() - free, 30000);
    if (room < 4) break;
    // A value of n bytes (n even) takes n + 2.
    held.emplace_back(std::string(room - 2, 'f'));
  }
  return held;
}

class TextFilesTest : public ::testing::Test {
 protected:
  // temp_ has to be declared before cwd_, which needs its path. With the working directory set
  // there, the tests can open files by their bare names.
  TextFilesTest() : cwd_(temp_.path()) {}

  std::vector<std::string> readAll(int number) {
    std::vector<std::string> lines;
    while (!files_.atEndOfFile(number)) lines.emplace_back(files_.readLine(number).view());
    return lines;
  }
  // Asks the file system, so lines that still sit in a file's buffer are not counted.
  std::uintmax_t sizeOf(const std::string& name) const {
    return std::filesystem::file_size(temp_.path() / name);
  }

  testing::TempDir temp_;
  testing::WorkingDirectory cwd_;
  TextFiles files_;
};

TEST_F(TextFilesTest, LineForms) {
  // 511 bytes and a CR fill the first 512-byte block exactly, so the LF that belongs to the CR is
  // the first byte of the next block and must still be recognised.
  const std::string block(511, 'x');
  // A CR ends a line and takes one following LF with it, so "A\r\r\nB" has an empty line in the
  // middle. A LF on its own stays in the line and so does a CR right after it. NUL bytes are
  // dropped, and 0x1A ends the file wherever it stands.
  const struct {
    // Cases with NUL bytes give their length, since a plain literal would stop at the first one.
    // Literals are split behind \x1A because the hex escape would otherwise swallow letters such
    // as "AB" or "CD".
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\nB\r\nC", {"A\nB", "C"}},
      {"A\nB\n", {"A\nB\n"}},
      {"A\n\rB\r", {"A\n\rB"}},
      {"A\n\r\rB", {"A\n\r", "B"}},
      {"A\rB", {"A", "B"}},
      {std::string("A\0B\r\n\0\0C\0\0", 10), {"AB", "C"}},
      {"AB\x1A"
       "CD\r\nE",
       {"AB"}},
      {"A\r\x1A\r\nB", {"A"}},
      {"A\r\n\x1A", {"A"}},
      {"\x1A"
       "ABC",
       {}},
      {"", {}},
      {"\r\n", {""}},
      // Lines and line ends across the 512-byte blocks.
      {block + "\r\nz", {block, "z"}},
      {block + "y\r\nz", {block + "y", "z"}},
      {std::string(1500, 'q') + "\r\n", {std::string(1500, 'q')}},
      // A LF then a CR keeps the CR in the line, across a block's end or a NUL between them.
      {block + "\n\rB", {block + "\n\rB"}},
      {std::string("A\n\0\rB", 5), {"A\n\rB"}},
  };
  for (const auto& row : cases) {
    temp_.write("in.htm", row.bytes);
    files_.openForReading(text("in.htm"), 1);
    EXPECT_EQ(readAll(1), row.lines) << ::testing::PrintToString(row.bytes);
    EXPECT_TRUE(files_.atEndOfFile(1));
    // Asking for the end can be repeated without harm, but reading beyond it raises 62.
    EXPECT_EQ(raisedBy([&] { files_.readLine(1); }), 62);
    files_.closeFile(1);
    // An input file is never written to.
    EXPECT_EQ(temp_.read("in.htm"), row.bytes);
  }
}

TEST_F(TextFilesTest, ALineOf32767BytesRaises5AndTheFileStaysOpen) {
  // 32766 bytes is the longest line that can be read. The second line has just one byte more.
  temp_.write("long.htm", std::string(32766, 'a') + "\r\n" + std::string(32767, 'b') + "\r\n");
  files_.openForReading(text("long.htm"), 1);
  EXPECT_EQ(files_.readLine(1).size(), 32766u);
  EXPECT_EQ(raisedBy([&] { files_.readLine(1); }), 5);
  // A closed number would raise 52 here, so a plain false also shows that the file is still open.
  EXPECT_FALSE(files_.atEndOfFile(1));
  files_.closeFile(1);
}

TEST_F(TextFilesTest, NoRoomForTheLineRaises14AndTheFileStaysOpen) {
  temp_.write("in.htm", std::string(100, 'a') + "\r\nb");
  files_.openForReading(text("in.htm"), 1);
  {
    // Leave room for fewer than the 104 bytes the line needs.
    const auto filler = fillStoreLeaving(100);
    EXPECT_EQ(raisedBy([&] { files_.readLine(1); }), 14);
  }
  // The filler is gone at the end of the block. The line that found no room has been used up, so
  // reading goes on with the next one and does not try it again.
  EXPECT_EQ(files_.readLine(1).view(), "b");
}

TEST_F(TextFilesTest, TheBufferTakesItsRoomFromTheStoreUntilClose) {
  temp_.write("in.htm", "A\r\n");
  const auto before = textStore().freeRoom();
  files_.openForReading(text("in.htm"), 1);
  files_.openForWriting(text("out.txt"), 2);
  // A file for reading and one for writing take the same room each, from open to close.
  EXPECT_EQ(textStore().freeRoom(), before - 2 * TextFiles::kFileRoom);
  files_.closeFile(1);
  files_.closeFile(2);
  EXPECT_EQ(textStore().freeRoom(), before);

  {
    // Two bytes short of what one file needs, so each open must fail for lack of room.
    const auto filler = fillStoreLeaving(TextFiles::kFileRoom - 2);
    EXPECT_EQ(raisedBy([&] { files_.openForReading(text("in.htm"), 1); }), 7);
    EXPECT_EQ(raisedBy([&] { files_.openForWriting(text("new.txt"), 2); }), 7);
    // The room is claimed before the file is created, so a refused open leaves nothing behind on
    // the disk.
    EXPECT_FALSE(std::filesystem::exists(temp_.path() / "new.txt"));
  }
  // The failed opens left their numbers free.
  files_.openForReading(text("in.htm"), 1);
  files_.openForWriting(text("new.txt"), 2);
}

TEST_F(TextFilesTest, WrittenFilesHoldExactlyTheTextAndCrLf) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  // Writing changes no byte: CR LF inside a text, NUL and 0x1A go out as they are, although
  // reading would treat them specially. The 700 bytes make a line longer than a block.
  const std::string lines[] = {"eins\r\nzwei", "", every_byte, std::string(700, 'w')};
  files_.openForWriting(text("out.txt"), 2);
  std::string expected;
  for (const auto& line : lines) {
    files_.writeLine(2, text(line));
    expected += line + "\r\n";
  }
  files_.closeFile(2);
  EXPECT_EQ(temp_.read("out.txt"), expected);
}

TEST_F(TextFilesTest, OldContentsAreCutAtTheFirstBlockOrAtClose) {
  temp_.write("old.txt", std::string(10000, 'o'));
  files_.openForWriting(text("old.txt"), 2);
  // The line is 6 bytes with its CR LF and stays in the buffer until a block is full or the file
  // is closed.
  files_.writeLine(2, text("kurz"));
  // Nothing has gone out yet: the old contents are still there.
  EXPECT_EQ(sizeOf("old.txt"), 10000u);
  files_.closeFile(2);
  EXPECT_EQ(temp_.read("old.txt"), "kurz\r\n");

  temp_.write("old.txt", std::string(10000, 'o'));
  files_.openForWriting(text("old.txt"), 2);
  // 600 + 2 bytes are more than one block. The first 512 go out now and the old contents behind
  // them are cut off; the other 90 follow at close and make 602.
  files_.writeLine(2, text(std::string(600, 'n')));
  EXPECT_EQ(sizeOf("old.txt"), 512u);
  files_.closeFile(2);
  EXPECT_EQ(sizeOf("old.txt"), 602u);

  temp_.write("old.txt", std::string(10000, 'o'));
  files_.openForWriting(text("old.txt"), 2);
  // Closing cuts the old contents even though no line was written.
  files_.closeFile(2);
  EXPECT_EQ(sizeOf("old.txt"), 0u);

  // An old file that is empty already is cut all the same, so it carries the time of the writing.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(temp_.path() / "old.txt", long_ago);
  files_.openForWriting(text("old.txt"), 2);
  files_.closeFile(2);
  // The time was set back by 24 hours, so a fresh one lies about 24 hours after long_ago. Asking
  // for 23 leaves an hour for coarse file times.
  EXPECT_GT(std::filesystem::last_write_time(temp_.path() / "old.txt"),
            long_ago + std::chrono::hours(23));
}

TEST_F(TextFilesTest, NumbersAndModes) {
  temp_.write("in.htm", "A\r\n");
  EXPECT_EQ(raisedBy([&] { files_.openForReading(text("in.htm"), 0); }), 52);
  EXPECT_EQ(raisedBy([&] { files_.openForWriting(text("out.txt"), 256); }), 52);
  EXPECT_EQ(raisedBy([&] { files_.openForReading(text(""), 1); }), 52);
  EXPECT_EQ(raisedBy([&] { files_.atEndOfFile(1); }), 52);
  EXPECT_EQ(raisedBy([&] { files_.readLine(3); }), 52);
  EXPECT_EQ(raisedBy([&] { files_.writeLine(2, text("x")); }), 52);
  // Closing a number that is not open, or one that open and read would refuse, does nothing and
  // raises nothing.
  files_.closeFile(7);
  files_.closeFile(0);
  files_.closeFile(256);

  files_.openForReading(text("in.htm"), 1);
  // The number is open but for reading, which is a different error from a number that is not open.
  EXPECT_EQ(raisedBy([&] { files_.writeLine(1, text("x")); }), 54);
  EXPECT_EQ(raisedBy([&] { files_.openForReading(text("in.htm"), 1); }), 55);
  files_.openForWriting(text("out.txt"), 2);
  // The same file under another spelling, or being read, is already open.
  EXPECT_EQ(raisedBy([&] { files_.openForWriting(text("OUT.TXT"), 3); }), 55);
  // Upper and lower case do not matter, and "x\.." cancels out by name alone, since no directory x
  // exists here.
  EXPECT_EQ(raisedBy([&] { files_.openForWriting(text(".\\x\\..\\Out.txt"), 3); }), 55);
  EXPECT_EQ(raisedBy([&] { files_.openForWriting(text("IN.HTM"), 3); }), 55);
  // This name is not in use; the number 2 is.
  EXPECT_EQ(raisedBy([&] { files_.openForWriting(text("other.txt"), 2); }), 55);
  files_.closeFile(2);
  files_.openForWriting(text("OUT.TXT"), 3);
  // The refused opens above have left file 1 and its place in the text as they were.
  EXPECT_EQ(files_.readLine(1).view(), "A");
}

TEST_F(TextFilesTest, NamesFindTheirFiles) {
  temp_.write("TEST.HTM", "gross\r\n");
  std::filesystem::create_directory(temp_.path() / "sub");
  files_.openForReading(text("test.htm"), 1);
  EXPECT_EQ(files_.readLine(1).view(), "gross");
  files_.closeFile(1);

  // Relative names are now looked up from the subdirectory, so "..\test.htm" has to find TEST.HTM
  // one level up.
  testing::WorkingDirectory inside(temp_.path() / "sub");
  files_.openForReading(text("..\\test.htm"), 1);
  // Nine letters before the dot: the name is kept whole and not cut to eight.
  files_.openForWriting(text("abcdefghi.htm"), 2);
  files_.writeLine(2, text("lang"));
  // Needed before the file is read back, as the line is still in the buffer until then.
  files_.closeAll();
  EXPECT_EQ(temp_.read("sub/abcdefghi.htm"), "lang\r\n");
  EXPECT_EQ(raisedBy([&] { files_.openForReading(text("*.htm"), 1); }), 64);
  EXPECT_EQ(raisedBy([&] { files_.openForWriting(text("D:x.txt"), 2); }), 68);
}

// Runs an operation without the rights of root, whose permission checks would not apply: in a
// child process that gives them up. Returns the error number raised, 0 for none.
int raisedWithoutPrivileges(auto&& operation) {
  if (::geteuid() != 0) return raisedBy(operation);
  const pid_t child = ::fork();
  // The child leaves through _exit with the error number as its status, so it runs neither
  // destructors nor the rest of the tests. A status has 8 bits, which is enough for these numbers.
  if (child == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. 255 reports that the rights could not be dropped.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
    ::_exit(raisedBy(operation));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // -1 stands for a child that did not exit normally and matches no error number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(TextFilesTest, RefusalsOfTheSystem) {
  std::filesystem::create_directory(temp_.path() / "dir");
  temp_.write("file.txt", "A\r\n");
  // A missing file is 53, but a missing or unusable directory on the way to it is 76, also when a
  // plain file or a device stands in the directory's place. Opening a directory itself is 75.
  const struct {
    std::string name;
    bool writing;
    int number;
  } cases[] = {
      {"missing.htm", false, 53}, {"nodir\\x.htm", false, 76},  {"nodir\\x.txt", true, 76},
      {"file.txt\\x", false, 76}, {"file.txt\\x", true, 76},    {"dir", false, 75},
      {"dir", true, 75},          {"\\dev\\full\\x", true, 76},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(raisedBy([&] {
                row.writing ? files_.openForWriting(text(row.name), 2)
                            : files_.openForReading(text(row.name), 1);
              }),
              row.number)
        << row.name << (row.writing ? " for writing" : " for reading");
  }
  // A failed open leaves the number free.
  files_.openForReading(text("file.txt"), 1);
  // Also shows that "dir" can be used as part of a path, although opening it as a file was refused
  // above.
  files_.openForWriting(text("dir\\neu.txt"), 2);
}

TEST_F(TextFilesTest, ReadOnlyFilesAndDirectoriesRaise75) {
  ::chmod(temp_.path().c_str(), 0755);
  // The mode set on the temporary directory lets the child process without root rights enter it,
  // so the refusals come from the file and the subdirectory alone.
  temp_.write("fest.txt", "alt");
  ::chmod((temp_.path() / "fest.txt").c_str(), 0444);
  std::filesystem::create_directory(temp_.path() / "fest");
  ::chmod((temp_.path() / "fest").c_str(), 0555);
  EXPECT_EQ(raisedWithoutPrivileges([&] { files_.openForWriting(text("fest.txt"), 2); }), 75);
  EXPECT_EQ(raisedWithoutPrivileges([&] { files_.openForWriting(text("fest\\neu.txt"), 2); }), 75);
  // The refused open must not have cut the old contents.
  EXPECT_EQ(temp_.read("fest.txt"), "alt");
}

TEST_F(TextFilesTest, AFullDiskRaises61AndClosesTheFile) {
  files_.openForWriting(text("/dev/full"), 2);
  // Raises nothing, because the short line only goes into the buffer. On Linux every write to
  // /dev/full fails for lack of space, so the error comes at close.
  files_.writeLine(2, text("kurz"));
  EXPECT_EQ(raisedBy([&] { files_.closeFile(2); }), 61);
  files_.openForWriting(text("C:\\DEV\\FULL"), 2);
  // More than one block, so the buffer has to be written during the call and the failure shows at
  // once. The number could be opened again because the failed close had freed it.
  EXPECT_EQ(raisedBy([&] { files_.writeLine(2, text(std::string(600, 'x'))); }), 61);
  // The failed write closed the file, so the number now counts as not open, and closing it once
  // more is accepted.
  EXPECT_EQ(raisedBy([&] { files_.writeLine(2, text("x")); }), 52);
  files_.closeFile(2);
}

TEST_F(TextFilesTest, CloseAllClosesEveryFileAndRaisesTheFirstFailure) {
  const auto before = textStore().freeRoom();
  temp_.write("in.htm", "A\r\n");
  files_.openForReading(text("in.htm"), 1);
  files_.openForWriting(text("/dev/full"), 2);
  files_.writeLine(2, text("verloren"));
  files_.openForWriting(text("out.txt"), 3);
  files_.writeLine(3, text("bleibt"));
  EXPECT_EQ(raisedBy([&] { files_.closeAll(); }), 61);
  // File 3 comes after the failing one and still gets its line written. The error is raised only
  // when all files are closed.
  EXPECT_EQ(temp_.read("out.txt"), "bleibt\r\n");
  EXPECT_EQ(textStore().freeRoom(), before);
  EXPECT_EQ(raisedBy([&] { files_.atEndOfFile(1); }), 52);
  files_.closeAll();
}

// A second process that holds a record lock on a file until it is let go.
class LockHolder {
 public:
  // Forks because record locks belong to a process: one taken by the test itself would not stand
  // in its own way. The constructor returns only after the child has reported, so the lock is in
  // place by then or locked is false.
  explicit LockHolder(const std::filesystem::path& file) {
    const std::string path = file.string();
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) throw std::runtime_error("pipe");
    child_ = ::fork();
    // The child closes its copy of the writing end of release_. If it kept that open, its own read
    // below would never see the end of the pipe.
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      const int descriptor = ::open(path.c_str(), O_RDWR);
      // Start and length stay 0, which for a record lock means the whole file however long it
      // grows.
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      // F_SETLK does not wait, so a lock that cannot be had is reported as 'n' and does not hang
      // the test.
      const char taken = descriptor >= 0 && ::fcntl(descriptor, F_SETLK, &lock) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &taken, 1);
      char ignored;
      // Holds the lock until the parent closes its end of the pipe.
      (void)!::read(release_[0], &ignored, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    // Starts as 'n', so a child that dies before it reports counts as having no lock.
    char taken = 'n';
    (void)!::read(ready[0], &taken, 1);
    ::close(ready[0]);
    locked_ = taken == 'y';
  }
  ~LockHolder() { release(); }

  bool locked() const { return locked_; }
  void release() {
    // Makes a second call do nothing, so release can be called by hand and again by the
    // destructor. Waiting for the child makes sure that its lock is gone on return.
    if (child_ <= 0) return;
    ::close(release_[1]);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
  bool locked_ = false;
};

TEST_F(TextFilesTest, ALockHeldByAnotherProcessRaises70) {
  temp_.write("in.htm", "A\r\nB\r\n");
  temp_.write("out.txt", "alt");
  {
    LockHolder in(temp_.path() / "in.htm");
    // This child inherits the first holder's open pipe end, so the first child sees its pipe close
    // only once this one has exited. Going out of scope in reverse order releases them that way
    // round.
    LockHolder out(temp_.path() / "out.txt");
    ASSERT_TRUE(in.locked() && out.locked());
    EXPECT_EQ(raisedBy([&] { files_.openForReading(text("in.htm"), 1); }), 70);
    EXPECT_EQ(raisedBy([&] { files_.openForWriting(text("out.txt"), 2); }), 70);
  }
  EXPECT_EQ(temp_.read("out.txt"), "alt");

  // A lock taken while the file is open stops the next block, and the file stays open.
  files_.openForReading(text("in.htm"), 1);
  files_.openForWriting(text("out.txt"), 2);
  // 402 bytes fit into the buffer, so nothing is written before the lock is taken.
  files_.writeLine(2, text(std::string(400, 'n')));
  {
    LockHolder in(temp_.path() / "in.htm");
    LockHolder out(temp_.path() / "out.txt");
    ASSERT_TRUE(in.locked() && out.locked());
    // Opening has read nothing yet. The first block is fetched here and meets the lock.
    EXPECT_EQ(raisedBy([&] { files_.atEndOfFile(1); }), 70);
    // 402 + 202 bytes are more than 512, so this line forces a block out to the locked file.
    EXPECT_EQ(raisedBy([&] { files_.writeLine(2, text(std::string(200, 'x'))); }), 70);
  }
  // Once the lock is gone the same block is read from its start, so no line was lost by the
  // refusal.
  EXPECT_EQ(readAll(1), (std::vector<std::string>{"A", "B"}));
  files_.closeFile(2);
  // Compares only the first line, which was accepted before the lock. What becomes of the refused
  // one is left open.
  EXPECT_EQ(temp_.read("out.txt").substr(0, 402), std::string(400, 'n') + "\r\n");
}

TEST_F(TextFilesTest, NoFreeDescriptorRaises67) {
  temp_.write("in.htm", "A\r\n");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free descriptor becomes the first one beyond the limit.
  const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  // A sanitizer build checks the type of a thrown error once, through descriptors of its own:
  // let that happen before none is left.
  EXPECT_EQ(raisedBy([&] { files_.readLine(1); }), 52);
  int reading = 0;
  int writing = 0;
  {
    rlimit tight = saved;
    // A descriptor must be lower than the limit. If 0 to 5 are in use, lowest is 6, and a limit of
    // 6 leaves none to give out.
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The results are only stored here and compared after the limit is restored, so that reporting
    // a failure does not itself run out of descriptors.
    reading = raisedBy([&] { files_.openForReading(text("in.htm"), 1); });
    writing = raisedBy([&] { files_.openForWriting(text("neu.txt"), 2); });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  }
  EXPECT_EQ(reading, 67);
  EXPECT_EQ(writing, 67);
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "neu.txt"));
}

}  // namespace
}  // namespace klarwort
