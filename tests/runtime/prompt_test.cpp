// SPDX-License-Identifier: MIT
#include "runtime/prompt.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/run_time_error.h"
#include "platform/virtual_display.h"
#include "runtime/break_exit.h"
#include "runtime/keyboard_hook.h"
#include "runtime/screen_model.h"
#include "support/key_script.h"

namespace klarwort {
namespace {

using testing::byteKey;
using testing::ctrl;
using testing::namedKey;
using testing::script;
using testing::typed;

/// Raised when a prompt waits for more keys than the test scripted.
struct ScriptEnded {};

/// Traps that watch nothing; at each key poll point they run the test's next step, which usually
/// types the next keys, so a test sees the screen exactly while the prompt waits.
class ScriptedTraps final : public TrappedKeys {
 public:
  bool watches(Key) const override { return false; }
  void notePress(Key) override {}
  void pollKeyPresses() override {
    ++polls;
    // Ends the test with an exception where the prompt would otherwise go on waiting for keys that
    // nobody types.
    if (steps.empty()) throw ScriptEnded{};
    // The step is moved out and removed from the queue before it runs, so it counts as used even
    // if it throws, and the queue is free to change while it runs.
    const std::function<void()> step = std::move(steps.front());
    steps.pop_front();
    step();
  }

  std::deque<std::function<void()>> steps;
  int polls = 0;
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  // Hands out as much as fits and moves on by that much, so at_ cannot pass the size and the
  // subtraction cannot wrap. At the end it returns 0.
  std::size_t readSome(std::span<char> into) override {
    const std::size_t n = std::min(into.size(), bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, into.data());
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

class PromptTest : public ::testing::Test {
 protected:
  explicit PromptTest(int width = 80, int rows = 25) : display_(width, rows), console_(display_) {}

  // Pushes straight into the buffer, past any hook, on the test's own thread. The keys are
  // therefore all there before the prompt looks.
  void type(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent& key : keys) buffer_.push(key);
  }
  /// At the next poll point: `step`.
  void atPoll(std::function<void()> step) { traps_.steps.push_back(std::move(step)); }

  // The value returned by promptInput is a temporary, so its bytes are copied into a string before
  // it goes away.
  std::string ask() { return std::string(prompt_.promptInput("> ").view()); }

  /// A row of the screen without its trailing blanks.
  std::string row(int r) const {
    std::string bytes(console_.screen().rowBytes(r));
    // For a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // string is erased and the row reads as empty.
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
  }
  ScreenPosition cursor() const { return console_.cursor(); }

  VirtualDisplay display_;
  ConsoleOutput console_;
  KeyboardBuffer buffer_;
  BreakNote break_note_;
  ScriptedTraps traps_;
  // The order of these members matters: the input's redraw callback uses console_, and the prompt
  // is built from everything above it.
  KeyboardInput input_{buffer_, break_note_, [this] { console_.flush(); }};
  Prompt prompt_{console_, input_, buffer_, break_note_, traps_};
};

TEST_F(PromptTest, ValuesOfTypedLines) {
  struct Case {
    std::string typed;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"\r", ""},
      {"   name.htm   \r", "name.htm"},
      {"\"a,b\"\r", "a,b"},
      {"\"open to the end\r", "open to the end"},
      {"\tTab.htm\r", "Tab.htm"},
      {"MiXeD\r", "MiXeD"},
  };
  for (const Case& c : cases) {
    type(typed(c.typed));
    EXPECT_EQ(ask(), c.value) << c.typed;
  }
  // The screen keeps what was typed, leading blanks included; only the returned value is trimmed.
  // The blanks at the end are missing here because row cuts them off.
  EXPECT_EQ(row(2), ">    name.htm");
  EXPECT_EQ(cursor(), (ScreenPosition{7, 1}));
  EXPECT_EQ(traps_.polls, 0);  // every key was already waiting
}

TEST_F(PromptTest, RefusedLineIsFollowedByAnEmptyRowTheMessageAndThePromptAgain) {
  // Two lines are refused before "ok": one for a comma outside quotes, the other for text behind a
  // closing quote. A single ask covers all three tries.
  type(typed("a,b\r\"ab\"c\rok\r"));
  EXPECT_EQ(ask(), "ok");
  const std::vector<std::string> expected = {"> a,b",     "", "Korrigieren Sie die Eingabe",
                                             "> \"ab\"c", "", "Korrigieren Sie die Eingabe",
                                             "> ok"};
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(row(r), expected[r - 1]) << "row " << r;
  EXPECT_EQ(cursor(), (ScreenPosition{8, 1}));
}

TEST_F(PromptTest, LineIsRedrawnFromTheChangeWithFreedPositionsBlankedAndTheCursorBack) {
  // No Enter is among the keys, so the prompt draws the line, finds the buffer empty and polls.
  // Each step below checks the screen at that point and types the keys for the next round.
  type(typed("abcdef"));
  atPoll([&] {
    EXPECT_EQ(row(1), "> abcdef");
    type({namedKey(Key::kHome), namedKey(Key::kDelete), namedKey(Key::kDelete)});
  });
  atPoll([&] {
    EXPECT_EQ(row(1), "> cdef");
    // The prompt text fills columns 1 and 2, so edit position 0 is column 3. Likewise position 3,
    // behind "cXY", is column 6 further down.
    EXPECT_EQ(cursor(), (ScreenPosition{1, 3}));
    EXPECT_FALSE(display_.blockCursor());
    type(script({{namedKey(Key::kRight), namedKey(Key::kInsert)}, typed("XY")}));
  });
  atPoll([&] {
    EXPECT_EQ(row(1), "> cXYdef");
    EXPECT_EQ(cursor(), (ScreenPosition{1, 6}));
    EXPECT_TRUE(display_.blockCursor());
    type({byteKey(0x1B)});
  });
  atPoll([&] {
    EXPECT_EQ(row(1), ">");
    EXPECT_EQ(cursor(), (ScreenPosition{1, 3}));
    EXPECT_FALSE(display_.blockCursor());  // Esc switched insert off
    type(typed("z\r"));
  });
  EXPECT_EQ(ask(), "z");
  EXPECT_EQ(traps_.polls, 4);
}

TEST_F(PromptTest, LimitBeepsAndCtrlTReachTheConsole) {
  const std::uint64_t bells_before = console_.screen().beeps();
  // The 256th 'x' and the Up key beep once each, which makes the two bells expected below. Ctrl+T
  // is silent and switches the function key line.
  type(script({typed(std::string(256, 'x')), {namedKey(Key::kUp), ctrl('T')}, typed("\r")}));
  EXPECT_EQ(ask(), std::string(255, 'x'));
  EXPECT_EQ(console_.screen().beeps() - bells_before, 2u);
  EXPECT_TRUE(console_.screen().functionKeyLineOn());
}

TEST_F(PromptTest, WaitingKeysAreEnteredSixteenAtATimeWithOneWriteEach) {
  const int shows_before = display_.shows();
  // 40 letters and the Enter are 41 keys, which are taken as 16, 16 and 9, with one show for each
  // batch.
  type(typed(std::string(40, 'a') + "\r"));
  EXPECT_EQ(ask(), std::string(40, 'a'));
  EXPECT_EQ(display_.shows() - shows_before, 3);  // 16 + 16 + 9 keys
}

TEST_F(PromptTest, KeysBehindEnterWaitForTheNextPrompt) {
  type(typed("one\rtwo\r"));
  EXPECT_EQ(ask(), "one");
  EXPECT_EQ(ask(), "two");
}

TEST_F(PromptTest, CtrlCBreaksOffAtTheEndOfTheLineAndEmptiesTheBuffer) {
  // Home moves to the start first, so the break text behind "abc" shows that Ctrl+C went to the
  // end of the line. "later" is already waiting and must be thrown away.
  type(script({typed("abc"), {namedKey(Key::kHome), ctrl('C')}, typed("later\r")}));
  EXPECT_THROW(ask(), BreakExit);
  EXPECT_EQ(row(1), "> abc*Break*");
  EXPECT_TRUE(buffer_.empty());
}

TEST_F(PromptTest, CtrlBreakBreaksOffAtTheEditPosition) {
  type(script({typed("abcdefghij"), {namedKey(Key::kHome), namedKey(Key::kRight)}}));
  atPoll([&] { break_note_.note(); });
  EXPECT_THROW(ask(), BreakExit);
  // The position is 1, behind "a". The seven characters of "*Break*" cover "bcdefgh" on the screen
  // and leave "ij" standing.
  EXPECT_EQ(row(1), "> a*Break*ij");
  EXPECT_EQ(traps_.polls, 1);  // the note is looked at right after the poll point
  EXPECT_FALSE(break_note_.noted());
}

TEST_F(PromptTest, EarlierCtrlBreakActsAtTheFirstPromptThatWaitsWithAnEmptyBuffer) {
  break_note_.note();
  type(typed("typed ahead\r"));
  // The waiting keys already hold a whole line, so the prompt finishes without polling and the
  // note stays for the next one.
  EXPECT_EQ(ask(), "typed ahead");
  EXPECT_TRUE(break_note_.noted());
  // The second prompt has no keys and polls once. Without this empty step the traps would raise
  // ScriptEnded before the note is looked at.
  atPoll([] {});
  EXPECT_THROW(ask(), BreakExit);
  EXPECT_EQ(row(2), "> *Break*");
}

TEST_F(PromptTest, EnterThatEndedAKeyWaitAnswersTheNextPromptAtOnce) {
  KeyboardHook hook(buffer_, break_note_, traps_);
  std::thread waiter([&] { hook.waitForKey(); });
  while (!hook.waitsForKey()) std::this_thread::yield();
  hook.onKey(byteKey(0x0D));
  waiter.join();
  EXPECT_EQ(ask(), "");
  EXPECT_EQ(traps_.polls, 0);  // answered before the user could type
}

class NarrowPromptTest : public PromptTest {
 protected:
  NarrowPromptTest() : PromptTest(10, 4) {}  // text window: rows 1 to 3
};

TEST_F(NarrowPromptTest, WrappedLineFollowsTheWindowWhenItScrolls) {
  console_.writeBytes("\n\n");  // the prompt starts in the bottom row
  // Prompt and line are 2 + 20 = 22 characters, which take three rows of 10, 10 and 2. Starting in
  // the bottom row, they push the window up twice.
  type(typed("0123456789abcdefghij"));
  atPoll([&] {
    // The window scrolled twice as the line grew.
    EXPECT_EQ(row(1), "> 01234567");
    EXPECT_EQ(row(2), "89abcdefgh");
    EXPECT_EQ(row(3), "ij");
    type(script({{namedKey(Key::kHome), namedKey(Key::kDelete)}, typed("\r")}));
  });
  EXPECT_EQ(ask(), "123456789abcdefghij");
  // Redrawn from the line's start, then the line end behind the whole line scrolled once more.
  EXPECT_EQ(row(1), "9abcdefghi");
  // The shorter line and its prompt are 21 characters, so the "j" was alone in row 3. The line end
  // then moved everything up by one row, which put it in row 2 and the cursor in the empty row 3.
  EXPECT_EQ(row(2), "j");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(cursor(), (ScreenPosition{3, 1}));
}

TEST_F(NarrowPromptTest, LineWhoseStartScrolledAwayIsRedrawnWhereItShows) {
  // 2 + 40 characters fill four rows and two columns of a fifth. The window shows three rows, so
  // the prompt and the line's first 18 bytes have scrolled away.
  const std::string line = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  type(typed(line));
  atPoll([&] {
    EXPECT_EQ(row(1), "ijklmnopqr");
    EXPECT_EQ(row(2), "stuvwxyzAB");
    EXPECT_EQ(row(3), "CD");
    // Home goes to a position that is off the screen. Deleting there moves every later byte one to
    // the left, so all visible rows have to change although the edit itself cannot be seen.
    type({namedKey(Key::kHome), namedKey(Key::kDelete)});
  });
  atPoll([&] {
    EXPECT_EQ(row(1), "jklmnopqrs");
    EXPECT_EQ(row(2), "tuvwxyzABC");
    EXPECT_EQ(row(3), "D");
    type({namedKey(Key::kEnd), byteKey(0x0D)});
  });
  EXPECT_EQ(ask(), line.substr(1));
}

TEST(PromptFromByteStream, BytesActLikeTheirKeysAndTheEndRaises62) {
  VirtualDisplay display(80, 25);
  ConsoleOutput console(display);
  KeyboardBuffer buffer;
  BreakNote break_note;
  ScriptedTraps traps;
  // The line feed acts as Ctrl+J and enters nothing, while 0x7F is entered as a byte. "x,y" is
  // refused and asked again within the second prompt, and "end" has no Enter behind it.
  StringSource source("ab\n\x7f\rx,y\rok\rend");
  ByteStreamInput input(source);
  Prompt prompt(console, input, buffer, break_note, traps);
  // Empty steps, so that up to three polls pass without raising ScriptEnded.
  for (int i = 0; i < 3; ++i) traps.steps.push_back([] {});

  EXPECT_EQ(prompt.promptInput("> ").view(), "ab\x7f");
  EXPECT_EQ(prompt.promptInput("> ").view(), "ok");
  int raised = 0;
  try {
    // The source runs dry before an Enter comes, so the three bytes already read do not count as a
    // line and the prompt raises the error.
    prompt.promptInput("> ");
  } catch (const RunTimeError& failure) {
    raised = failure.number();
  }
  EXPECT_EQ(raised, error::kPastEnd);
}

}  // namespace
}  // namespace klarwort
