// SPDX-License-Identifier: MIT
// The console output on a real pseudo-terminal, read back through libvterm and compared with the
// screen model after every step, so that the terminal writer and the model cannot drift apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/virtual_display.h"
#include "runtime/console_output.h"
#include "runtime/cp437_literal.h"
#include "support/detached_run.h"
#include "support/pty_terminal.h"
#include "support/screen_difference.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::PtyTerminal;
using testing::showsModel;

// Drives a helper program on a pseudo-terminal by typed commands, a letter with an optional
// argument and a carriage return, with text given in hex. The fixture applies the same operation
// to a ConsoleOutput on a virtual display and compares both screens after each step. Tests outside
// the fixture start the driver themselves, to end it by signals or to run it with standard output
// redirected. Waiting for visible text or changed modes keeps commands and checks in order.
const std::string kDriver = KLARWORT_TEST_PROGRAM_DIR "/screen_driver";

// Control bytes in the text would act on the terminal line while being typed; as hex they are
// plain characters, so "\tx" becomes "0978".
std::string hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, because a byte such as 0xff would otherwise be negative and give a negative index
  // into the digits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The driver on a pty, and the same operations on a model beside it.
class ScreenTerminalTest : public ::testing::Test {
 protected:
  // The terminal takes rows first, the virtual display columns first.
  explicit ScreenTerminalTest(int rows = 25, int columns = 80)
      : term_(rows, columns), mirror_display_(columns, rows), mirror_(mirror_display_) {
    term_.start(kDriver);
    // The mirror repeats what the driver shows at its start, so that both sides begin equal.
    mirror_.clearScreen();
    mirror_.printLine(TextValue("ready"));
    expectSame();
  }

  // The command goes to the driver first, then the same change to the mirror; the flush brings the
  // mirror's screen up to date for the comparison.
  void step(const std::string& command, const std::function<void(ConsoleOutput&)>& apply) {
    term_.send(command + "\r");
    apply(mirror_);
    mirror_.flush();
    expectSame(command);
  }
  void expectSame(const std::string& after = "start") {
    EXPECT_TRUE(showsModel(term_, mirror_.screen())) << "after " << after;
  }
  void quit() {
    term_.send("Q\r");
    ASSERT_TRUE(term_.waitForExit());
    EXPECT_EQ(term_.exitStatus(), 0);
  }

  // The order matters: mirror_ is constructed with mirror_display_, so the display has to be
  // declared before it.
  PtyTerminal term_;
  VirtualDisplay mirror_display_;
  ConsoleOutput mirror_;
};

TEST_F(ScreenTerminalTest, TerminalShowsWhatTheModelShowsAfterEveryStep) {
  // The length 15 is given because the text contains a zero byte, where a plain literal would end.
  const std::string glyphs = std::string(cp437("äöüß ÄÖÜ ╔═╗║╚╝ ░▒▓█").view()) +
                             std::string("\x01\x02 \x1b[31m \x00\x08\x7f\x0e\x1a\xff", 15);
  step("T" + hex(glyphs), [&](ConsoleOutput& o) { o.printText(TextValue(glyphs)); });
  EXPECT_EQ(term_.output().find("\x1b[31m"), std::string::npos) << "ESC went out as a control";
  step("N-32768", [](ConsoleOutput& o) { o.printCount(-32768); });
  step("L" + hex("\tx\ty"), [](ConsoleOutput& o) { o.printLine(TextValue("\tx\ty")); });
  // Exactly as wide as the screen, the case where wrapping and the line end meet.
  step("L" + hex(std::string(80, '=')),
       [](ConsoleOutput& o) { o.printLine(TextValue(std::string(80, '='))); });
  step("F", [](ConsoleOutput& o) { o.toggleFunctionKeyLine(); });
  // Enough lines to scroll the window several times, one and several per operation.
  for (int i = 0; i < 30; ++i) {
    // The lines grow by three dots each: number 24 has 79 characters, number 25 has 82, so the
    // last five wrap onto a second row.
    const std::string line =
        "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 3, '.');
    step("L" + hex(line), [&](ConsoleOutput& o) { o.printLine(TextValue(line)); });
  }
  // 200 characters fill two rows and half of a third before the line breaks come.
  const std::string wrapped = std::string(200, 'w') + "\r\n\n";
  step("L" + hex(wrapped), [&](ConsoleOutput& o) { o.printLine(TextValue(wrapped)); });
  step("T" + hex(std::string(80, 'z')),
       [](ConsoleOutput& o) { o.printText(TextValue(std::string(80, 'z'))); });
  step("W" + hex("\x1c\x1c\x1e\x1e\x1d!\x0b#\x1f\x1f?"), [](ConsoleOutput& o) {
    o.writeBytes("\x1c\x1c\x1e\x1e\x1d!\x0b#\x1f\x1f?");
    o.flush();
  });
  step("E" + hex("\a\r\n\x1b"), [](ConsoleOutput& o) {
    o.echoGlyphs("\a\r\n\x1b");
    o.flush();
  });
  step("S1", [](ConsoleOutput& o) {
    o.setCursorShape(CursorShape::kBlock);
    o.flush();
  });
  // Split after the escape, since "c" and "d" are hex digits too.
  step("T" + hex("ab\x0c"
                 "cd"),
       [](ConsoleOutput& o) {
         o.printText(
             TextValue("ab\x0c"
                       "cd"));
       });
  // The function key line has been on since the first "F" step, and it occupies row 25.
  EXPECT_EQ(term_.rowText(25).substr(0, 9), "1       2") << "0x0C leaves row R alone";
  step("S0", [](ConsoleOutput& o) {
    o.setCursorShape(CursorShape::kUnderline);
    o.flush();
  });
  // A bell leaves no trace in the cells that step compares, so it is counted against the number
  // rung so far.
  const int bells = term_.bells();
  step("T" + hex("\a"), [](ConsoleOutput& o) { o.printText(TextValue("\a")); });
  EXPECT_TRUE(term_.waitFor([&] { return term_.bells() == bells + 1; }));
  step("C", [](ConsoleOutput& o) { o.clearScreen(); });
  step("F", [](ConsoleOutput& o) { o.toggleFunctionKeyLine(); });
  step("L" + hex("last"), [](ConsoleOutput& o) { o.printLine(TextValue("last")); });
  quit();
}

TEST_F(ScreenTerminalTest, NormalEndGivesTheTerminalBackBelowTheContent) {
  step("L" + hex("one"), [](ConsoleOutput& o) { o.printLine(TextValue("one")); });
  step("T" + hex("two"), [](ConsoleOutput& o) { o.printText(TextValue("two")); });
  step("S1", [](ConsoleOutput& o) {
    o.setCursorShape(CursorShape::kBlock);
    o.flush();
  });
  quit();
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
  EXPECT_EQ(term_.rowText(3), "two") << "the content stays";
  // "ready", "one" and "two" fill rows 1 to 3. "two" has no line end, so the driver has to move
  // below it when it quits.
  EXPECT_EQ(term_.cursorRow(), 4);
  EXPECT_EQ(term_.cursorColumn(), 1);
  EXPECT_TRUE(term_.cursorVisible());
  // Block is also the shape that S1 set, so the blinking checked next is what shows the reset.
  EXPECT_EQ(term_.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK) << "the terminal's own shape";
  EXPECT_TRUE(term_.cursorBlinks());
}

TEST_F(ScreenTerminalTest, QueriesTheCursorAndHandsTheTerminalOver) {
  step("T" + hex("abc"), [](ConsoleOutput& o) { o.printText(TextValue("abc")); });
  term_.send("P\r");
  // "abc" stands in row 2 below "ready", which leaves the cursor in column 4.
  ASSERT_TRUE(term_.waitForText("P2;4|"));
  term_.send("H\r");
  // Handed over: the user's modes, the cursor where the output stopped.
  ASSERT_TRUE(
      term_.waitFor([&] { return PtyTerminal::sameModes(term_.modes(), term_.initialModes()); }));
  // The shell changes a mode; that is the user's setting from now on.
  termios changed = term_.modes();
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  ASSERT_EQ(tcsetattr(term_.masterFd(), TCSANOW, &changed), 0);
  // Fed straight to the emulated screen, as output of another program that the driver knows
  // nothing of.
  term_.feed("shell\r\n");
  // Typed in cooked mode, the command echoes like the shell's own output.
  term_.send("G\r");
  // Sent before the driver has its own modes back, the next command would be echoed onto the
  // screen.
  ASSERT_TRUE(term_.waitFor([&] { return !PtyTerminal::sameModes(term_.modes(), changed); }));
  term_.send("T" + hex("back") + "\r");
  ASSERT_TRUE(term_.waitForText("back")) << ::testing::PrintToString(term_.output());
  EXPECT_EQ(term_.rowText(3), "shell");
  EXPECT_EQ(term_.rowText(4), "G");
  EXPECT_EQ(term_.rowText(5), "back") << "writing goes on where the shell left the cursor";
  quit();
  // Compared with the changed modes, not the initial ones: the driver must have read them anew
  // when it took the terminal back.
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), changed));
}

TEST_F(ScreenTerminalTest, AResizeRedrawsTheScreenClippedAndKeepsItsSize) {
  for (int i = 0; i < 22; ++i) {
    // 77 or 78 characters wide, so the closing bar lies beyond column 60 and is cut off after the
    // shrink.
    const std::string line = std::to_string(i) + std::string(75, '-') + "|";
    step("L" + hex(line), [&](ConsoleOutput& o) { o.printLine(TextValue(line)); });
  }
  step("F", [](ConsoleOutput& o) { o.toggleFunctionKeyLine(); });
  term_.resize(20, 60);
  step("L" + hex("small"), [](ConsoleOutput& o) { o.printLine(TextValue("small")); });
  // 70 characters are wider than the terminal but not than the 80-column screen, so they are
  // clipped and do not wrap.
  step("T" + hex(std::string(70, 's')),
       [](ConsoleOutput& o) { o.printText(TextValue(std::string(70, 's'))); });
  term_.resize(30, 100);
  step("L" + hex("large"), [](ConsoleOutput& o) { o.printLine(TextValue("large")); });
  step("C", [](ConsoleOutput& o) { o.clearScreen(); });
  // On 100 columns these 85 characters would fit in one row; wrapped at 80 they leave five for row
  // 2.
  step("L" + hex(std::string(85, 'l')),
       [](ConsoleOutput& o) { o.printLine(TextValue(std::string(85, 'l'))); });
  EXPECT_EQ(term_.rowText(2), std::string(5, 'l')) << "the screen keeps its 80 columns";
  quit();
}

// The terminal is back as it was: modes equal, cursor shown in its own shape, autowrap on and the
// scroll region reset (probed by writing to the terminal as the shell would).
void expectGivenBack(PtyTerminal& term) {
  EXPECT_TRUE(PtyTerminal::sameModes(term.modes(), term.initialModes()));
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_EQ(term.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  // From column 79, "a" and "b" fill the row and "c" has to wrap to row 11.
  term.feed("\x1b[10;79Habc");
  EXPECT_EQ(term.rowText(11), "c") << "autowrap is on again";
  // If the scroll region still left out row 25, the function key line would stay there instead of
  // moving up to row 24.
  term.feed("\x1b[25;1H\n");
  EXPECT_EQ(term.rowText(24).substr(0, 9), "1       2")
      << "a line feed in row R scrolls the whole screen";
}

TEST(ScreenTerminalSignals, EverySignalGivesTheTerminalBackAndEndsTheProgramByIt) {
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE}) {
    SCOPED_TRACE(strsignal(signal));
    PtyTerminal term;
    term.start(kDriver);
    ASSERT_TRUE(term.waitForText("ready"));
    // Key line, block cursor and raw modes are all things the driver must undo. The text comes
    // last, so seeing it means that the commands before it are done.
    term.send("F\rS1\rT" + hex("before") + "\r");
    ASSERT_TRUE(term.waitForText("before"));
    ASSERT_FALSE(PtyTerminal::sameModes(term.modes(), term.initialModes())) << "raw while running";
    ASSERT_EQ(term.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
    ASSERT_FALSE(term.cursorBlinks());
    term.kill(signal);
    ASSERT_TRUE(term.waitForExit());
    EXPECT_EQ(term.terminatingSignal(), signal);
    EXPECT_TRUE(term.cursorBlinks()) << "shape reset";
    // Checked before expectGivenBack, whose probes write to the screen and scroll it.
    EXPECT_EQ(term.rowText(2), "before") << "the content stays";
    expectGivenBack(term);
  }
}

TEST(ScreenTerminalRedirected, PrintsGoToStandardOutputAndTheEchoToTheTerminal) {
  testing::TempDir dir;
  PtyTerminal term;
  // After -c and the script, sh takes the next argument as $0 and the one after as $1. Standard
  // input stays on the terminal, and exec makes the exit status the driver's own.
  term.start("/bin/sh", {"-c", "exec \"$0\" > \"$1\"", kDriver, (dir.path() / "out").string()});
  ASSERT_TRUE(term.waitFor([&] { return dir.read("out") == "ready\r\n"; }));
  term.send("T" + hex("a\rb\nc\t\x1b\x84") + "\rN42\rE" + hex("typed") + "\rL" + hex("z") + "\r");
  ASSERT_TRUE(term.waitForText("typed"));
  term.send("Q\r");
  ASSERT_TRUE(term.waitForExit());
  // A lone CR or LF comes out as CR LF, while tab, ESC and 0x84 pass as they are. The number
  // brings its own blanks, and "typed" is missing because the echo went to the terminal.
  EXPECT_EQ(dir.read("out"), "ready\r\na\r\nb\r\nc\t\x1b\x84 42 z\r\n");
  EXPECT_EQ(term.rowText(1), "typed");
  EXPECT_TRUE(PtyTerminal::sameModes(term.modes(), term.initialModes()));
}

TEST(ScreenWithoutTerminal, EverythingGoesToStandardOutput) {
  testing::TempDir dir;
  // All commands wait in the file, the final Q included, so this run needs no waits between them.
  const std::string in =
      dir.write("in", "T" + hex("a\tb") + "\rN7\rE" + hex("no echo") + "\rL" + hex("z") + "\rQ\r")
          .string();
  const int out =
      open((dir.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  const pid_t pid = testing::startDetached(kDriver, {}, {}, in, out);
  close(out);
  ASSERT_GE(pid, 0);
  EXPECT_EQ(testing::exitStatusOf(pid), 0);
  // With no terminal to show it, the echoed text is dropped and does not end up among the prints.
  EXPECT_EQ(dir.read("out"), "ready\r\na\tb 7 z\r\n");
}

}  // namespace
}  // namespace klarwort
