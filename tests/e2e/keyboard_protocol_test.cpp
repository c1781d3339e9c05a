// SPDX-License-Identifier: MIT
// A terminal that has the keyboard protocol which reports every key: the program switches it on,
// ends a key wait on Shift alone, and switches it off when it gives the terminal back.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/process_state.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::TempDir;

class ProtocolTerminal {
 public:
  explicit ProtocolTerminal(const TempDir& dir, const char* argument) {
    winsize size{25, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      execl(KLARWORT_BINARY_DIR "/klarwort", "klarwort", argument, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ProtocolTerminal() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  /// Reads the program's output until it holds `bytes` after what was already matched.
  bool readUntil(const std::string& bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      const auto found = output_.find(bytes, matched_);
      if (found != std::string::npos) {
        matched_ = found + bytes.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{master_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return false;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  /// Until the program waits for keys: a key wait ends only at a key pressed after it began.
  bool waitUntilWaitingForKeys() {
    return testing::waitUntilMainThreadIn(pid_, SYS_futex, std::chrono::seconds(5));
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  const std::string& output() const { return output_; }
  int exitStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
  std::size_t matched_ = 0;
};

TEST(KeyboardProtocol, IsSwitchedOnWhereTheTerminalHasItAndOffAtTheEnd) {
  TempDir dir;
  dir.write("seite.htm", "<p>x</p>");
  ProtocolTerminal term(dir, "seite.htm");
  // The query, and the device attributes whose answer ends it.
  ASSERT_TRUE(term.readUntil("\x1b[?u\x1b[c"));
  term.send("\x1b[?0u\x1b[?62;c");
  ASSERT_TRUE(term.readUntil("\x1b[>27u"));
  ASSERT_TRUE(term.readUntil("Have a nice DOS..."));
  ASSERT_TRUE(term.waitUntilWaitingForKeys());
  // Shift alone, pressed and released, ends the farewell's key wait.
  term.send("\x1b[57441u\x1b[57441;2:3u");
  ASSERT_TRUE(term.readUntil("\x1b[<u"));
  EXPECT_EQ(term.exitStatus(), 0);
}

TEST(KeyboardProtocol, StaysOffWhereTheTerminalAnswersOnlyTheDeviceAttributes) {
  TempDir dir;
  dir.write("seite.htm", "<p>x</p>");
  ProtocolTerminal term(dir, "seite.htm");
  ASSERT_TRUE(term.readUntil("\x1b[?u\x1b[c"));
  term.send("\x1b[?1;2c");
  ASSERT_TRUE(term.readUntil("Have a nice DOS..."));
  ASSERT_TRUE(term.waitUntilWaitingForKeys());
  term.send(" ");
  EXPECT_EQ(term.exitStatus(), 0);
  EXPECT_EQ(term.output().find("\x1b[>27u"), std::string::npos);
  EXPECT_EQ(term.output().find("\x1b[<u"), std::string::npos);
}

}  // namespace
}  // namespace klarwort
