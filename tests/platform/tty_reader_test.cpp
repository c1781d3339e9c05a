// SPDX-License-Identifier: MIT
#include "platform/tty_reader.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

namespace klarwort {
namespace {

using namespace std::chrono_literals;

// Collects keys from the reader thread; tests block on it until the keys are there.
class RecordingSink : public KeySink {
 public:
  void onKey(const KeyEvent& event) override {
    std::lock_guard lock(mutex_);
    keys_.push_back(event);
    arrived_.notify_all();
  }
  std::vector<KeyEvent> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, 5s, [&] { return keys_.size() >= count; });
    return keys_;
  }
  std::vector<KeyEvent> keys() {
    std::lock_guard lock(mutex_);
    return keys_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<KeyEvent> keys_;
};

// A pseudo-terminal in raw mode: the test types into the master, the reader reads the slave.
class Pty {
 public:
  Pty() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios mode{};
    tcgetattr(slave_, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  void type(std::string_view bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int terminal() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

KeyEvent key(Key k, std::uint8_t mods = 0, std::optional<std::uint8_t> byte = {}) {
  return KeyEvent{.key = k, .modifiers = mods, .byte = byte};
}
const KeyEvent kCtrlBreak = key(Key::kBreak, modifier::kCtrl);

TEST(TtyReader, BytesTypedOnTheTerminalArriveAsKeys) {
  Pty pty;
  RecordingSink sink;
  TtyReader reader(pty.terminal(), sink, nullptr, 20ms);
  reader.start();
  pty.type("a\x1b[1;2R\xc3\xa4");
  pty.type("\x1b");  // a lone Esc: decided by the poll timeout
  const std::vector<KeyEvent> expected = {
      key(Key::kCharacter, 0, 'a'), key(Key::kF3, modifier::kShift), key(Key::kCharacter, 0, 0x84),
      key(Key::kEscape, 0, 0x1B)};
  EXPECT_EQ(sink.waitFor(4), expected);
  reader.stop();
}

TEST(TtyReader, StopsPromptlyAndLeavesLaterBytesUnread) {
  Pty pty;
  RecordingSink sink;
  TtyReader reader(pty.terminal(), sink, nullptr);
  reader.start();
  pty.type("1");
  sink.waitFor(1);
  const auto before = std::chrono::steady_clock::now();
  reader.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
  EXPECT_FALSE(reader.running());

  pty.type("2");
  reader.start();  // the byte waited in the terminal for the next reader
  EXPECT_EQ(sink.waitFor(2).size(), 2u);
  EXPECT_EQ(sink.keys().at(1), key(Key::kCharacter, 0, '2'));
  reader.stop();
}

TEST(TtyReader, SigintIsCtrlBreakWithOrWithoutATerminal) {
  {
    Pty pty;
    RecordingSink sink;
    TtyReader reader(pty.terminal(), sink, nullptr);
    reader.start();
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_EQ(sink.waitFor(1), std::vector<KeyEvent>{kCtrlBreak});
    reader.stop();
    // A SIGINT while the thread is stopped is kept for the next start, which hands it on itself.
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    reader.start();
    EXPECT_EQ(sink.keys(), (std::vector<KeyEvent>{kCtrlBreak, kCtrlBreak}));
    reader.stop();
  }
  RecordingSink sink;
  TtyReader reader(-1, sink, nullptr);
  reader.start();
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_EQ(sink.waitFor(1), std::vector<KeyEvent>{kCtrlBreak});
  reader.stop();
  EXPECT_FALSE(reader.requestCursorReport(1s));  // no terminal, nothing to ask
}

// The terminal answers at once by what the writer puts into the master.
struct AnsweringTerminal {
  const Pty& pty;
  std::string answer;
  std::vector<std::string> requests;
  TtyReader::Writer writer() {
    return [this](std::string_view request) {
      requests.emplace_back(request);
      if (!answer.empty()) pty.type(answer);
    };
  }
};

TEST(TtyReader, CursorReportIsReadBackBesideTypedKeys) {
  for (const bool threaded : {true, false}) {
    Pty pty;
    RecordingSink sink;
    // Shift+F3 typed just before the reply stays a key.
    AnsweringTerminal terminal{pty, "\x1b[1;2R\x1b[7;12R\x1b[?1;2c", {}};
    TtyReader reader(pty.terminal(), sink, terminal.writer());
    if (threaded) reader.start();
    EXPECT_EQ(reader.requestCursorReport(5s), (CursorReport{7, 12})) << threaded;
    EXPECT_EQ(terminal.requests, std::vector<std::string>{"\x1b[?6n\x1b[6n\x1b[c"});
    EXPECT_EQ(sink.waitFor(1), std::vector<KeyEvent>{key(Key::kF3, modifier::kShift)});
    reader.stop();
  }
}

TEST(TtyReader, RequestsGiveUpOnTerminalsThatDoNotAnswer) {
  Pty pty;
  RecordingSink sink;
  AnsweringTerminal terminal{pty, "\x1b[?1;2c", {}};  // device attributes only, as tmux does
  TtyReader reader(pty.terminal(), sink, terminal.writer());
  reader.start();
  EXPECT_FALSE(reader.queryKeyboardFlags(5s));
  EXPECT_FALSE(reader.requestCursorReport(5s));
  terminal.answer = "\x1b[?1u\x1b[?62;c";  // a terminal with the keyboard protocol
  EXPECT_EQ(reader.queryKeyboardFlags(5s), 1);
  terminal.answer.clear();  // silence: the timeout ends the wait
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(reader.requestCursorReport(100ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
  reader.stop();
  EXPECT_TRUE(sink.keys().empty());  // no reply leaked out as a key
}

// Mode reports are kept whenever they come, beside typed keys: the session asks before any
// request of the reader, and reads them once the next request is answered.
TEST(TtyReader, ModeReportsAreKeptInOrderWhenTheyCome) {
  Pty pty;
  RecordingSink sink;
  AnsweringTerminal terminal{pty, "\x1b[?1;2c", {}};
  TtyReader reader(pty.terminal(), sink, terminal.writer());
  pty.type("\x1b[?7;1$ya\x1b[?1036;2$y");
  reader.start();
  EXPECT_FALSE(reader.queryKeyboardFlags(5s));
  EXPECT_EQ(reader.takeModeReports(), (std::vector<ModeReport>{{7, 1}, {1036, 2}}));
  EXPECT_TRUE(reader.takeModeReports().empty());
  EXPECT_EQ(sink.waitFor(1), std::vector<KeyEvent>{key(Key::kCharacter, 0, 'a')});
  reader.stop();
}

}  // namespace
}  // namespace klarwort
