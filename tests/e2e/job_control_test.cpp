// SPDX-License-Identifier: MIT
// Job control on a pseudo-terminal read back through libvterm: the program stopped from outside
// (SIGTSTP, and SIGSTOP, which cannot be caught) and continued; a hang-up under nohup; a stack
// overflow.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/dec_modes.h"
#include "support/dialogue_steps.h"
#include "support/played_terminals.h"
#include "support/pty_terminal.h"
#include "support/sample_pages.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::convertByReference;
using testing::DecModes;
using testing::endWithEmptyName;
using testing::kAutowrap;
using testing::kMetaSendsEscape;
using testing::kPlayedTerminals;
using testing::openConsole;
using testing::PlayedTerminal;
using testing::playedTerminalName;
using testing::PtyTerminal;
using testing::samplePage;
using testing::TempDir;
using testing::waitForInputPrompt;

const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";
const std::string kFarewell = "Have a nice DOS...";
const std::string kPressKey = "Bitte Taste drücken (NICHT RETURN)...";
const std::string kProtocolOn = "\x1b[>27u";
const std::string kProtocolOff = "\x1b[<u";
// What a shell leaves on the screen while the program is stopped.
const std::string kShellOutput = "\x1b[2J\x1b[H[1]+  Stopped  klarwort\r\n$ fg\r\n";

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::vector<std::string> rows(const PtyTerminal& term) {
  std::vector<std::string> all;
  for (int row = 1; row <= term.rows(); ++row) all.push_back(term.rowText(row));
  return all;
}

// The screen and its cursor, to see them again after a continue.
struct Shown {
  std::vector<std::string> rows;
  int cursor_row;
  int cursor_column;
  int cursor_shape;
};

Shown shown(const PtyTerminal& term) {
  return {rows(term), term.cursorRow(), term.cursorColumn(), term.cursorShape()};
}

// Until the terminal shows `expected` again, cursor, its shape and all.
bool waitForShown(PtyTerminal& term, const Shown& expected) {
  return term.waitFor([&] {
    return rows(term) == expected.rows && term.cursorRow() == expected.cursor_row &&
           term.cursorColumn() == expected.cursor_column &&
           term.cursorShape() == expected.cursor_shape;
  });
}

// While the program is stopped, the terminal is the user's, as at the end: modes, cursor shown
// in its own shape, keyboard protocol popped, autowrap on and the scroll region reset (probed by
// writing as the shell would, which leaves the screen changed).
void expectGivenBack(PtyTerminal& term) {
  EXPECT_TRUE(PtyTerminal::sameModes(term.modes(), term.initialModes()));
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_EQ(term.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_TRUE(term.cursorBlinks());
  EXPECT_EQ(count(term.output(), kProtocolOn), count(term.output(), kProtocolOff));
  term.feed("\x1b[10;79Habc");
  EXPECT_EQ(term.rowText(11), "c") << "autowrap is on";
  term.feed("\x1b[25;1H\n");
  EXPECT_EQ(term.rowText(25), "") << "a line feed in the last row scrolls the whole screen";
}

class JobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    html_ = samplePage("page-15k.html");
    dir_.write("seite.htm", html_);
  }

  void start() {
    term_.startAsJob(kProgram, {}, PtyTerminal::defaultEnvironment(), dir_.path().string());
    ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == ">"; })) << term_.screenText();
  }

  void stop(int signal) {
    term_.kill(signal);
    ASSERT_TRUE(term_.waitForStop()) << strsignal(signal);
  }

  // The rest of the dialogue after the first name: the file is written and the program ends.
  void finishFromSecondPrompt() {
    ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(16) == ">"; })) << term_.screenText();
    term_.send("text.txt\r");
    ASSERT_TRUE(term_.waitForText(kFarewell)) << term_.screenText();
    ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
    term_.send(" ");
    ASSERT_TRUE(term_.waitForExit());
    EXPECT_EQ(term_.exitStatus(), 0);
    EXPECT_EQ(dir_.read("text.txt"), convertByReference(html_).text_file);
    EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
  }

  TempDir dir_;
  std::string html_;
  PtyTerminal term_{25, 80};
};

TEST_F(JobControl, StoppedAtAPromptWithAHalfTypedLineAndContinuedWithTheKeysTypedMeanwhile) {
  start();
  term_.send("sei");
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == "> sei"; }));
  Shown expected = shown(term_);
  ASSERT_EQ(expected.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);

  stop(SIGTSTP);
  expectGivenBack(term_);
  // Typed while stopped, into the terminal's own line editing, which echoes it.
  term_.send("te.htm");
  ASSERT_TRUE(term_.waitForText("te.htm"));
  term_.feed(kShellOutput);

  term_.kill(SIGCONT);
  expected.rows[6] = "> seite.htm";
  expected.cursor_column = 12;
  ASSERT_TRUE(waitForShown(term_, expected)) << term_.screenText();
  EXPECT_FALSE(PtyTerminal::sameModes(term_.modes(), term_.initialModes())) << "raw again";

  // An Enter typed while stopped, which the terminal's own line editing turns into a line feed,
  // is the Enter that ends the line.
  stop(SIGTSTP);
  term_.send("\r");
  term_.kill(SIGCONT);
  finishFromSecondPrompt();
}

TEST_F(JobControl, StoppedAtTheFarewellWaitWhichGoesOnAfterwards) {
  start();
  term_.send("seite.htm\r");
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(16) == ">"; })) << term_.screenText();
  term_.send("text.txt\r");
  ASSERT_TRUE(term_.waitForText(kFarewell)) << term_.screenText();
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  const Shown expected = shown(term_);

  stop(SIGTSTP);
  expectGivenBack(term_);
  term_.feed(kShellOutput);
  term_.kill(SIGCONT);
  ASSERT_TRUE(waitForShown(term_, expected)) << term_.screenText();
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << "the wait goes on";

  term_.send(" ");
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 0);
  EXPECT_EQ(dir_.read("text.txt"), convertByReference(html_).text_file);
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
}

TEST_F(JobControl, StoppedByStopAtTheConsolesWaitTakesTheTerminalBackFromTheShell) {
  start();
  ASSERT_NO_FATAL_FAILURE(openConsole(term_));
  term_.send("kumpel\r");
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(15) == kPressKey; })) << term_.screenText();
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  const Shown expected = shown(term_);

  // SIGSTOP cannot be caught: the terminal stays raw, until a shell sets the modes it wants.
  stop(SIGSTOP);
  EXPECT_FALSE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
  term_.setModes(term_.initialModes());
  term_.feed(kShellOutput);
  term_.kill(SIGCONT);
  ASSERT_TRUE(waitForShown(term_, expected)) << term_.screenText();
  EXPECT_FALSE(PtyTerminal::sameModes(term_.modes(), term_.initialModes())) << "raw again";

  // The wait goes on: F3 ends it and restarts; an empty name ends the program.
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)));
  ASSERT_TRUE(waitForInputPrompt(term_)) << term_.screenText();
  endWithEmptyName(term_);
}

TEST_F(JobControl, AStopNobodyTouchedTheTerminalInKeepsTheUsersModesForTheEnd) {
  start();
  term_.send("ab");
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == "> ab"; }));
  stop(SIGSTOP);
  // Typed while stopped, in the program's raw modes.
  term_.send("c");
  term_.feed(kShellOutput);
  term_.kill(SIGCONT);
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == "> abc"; })) << term_.screenText();
  EXPECT_EQ(term_.rowText(2), "KLARWORT  Version 1.0");
  term_.send("\r");
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 1) << "abc does not exist";
  // The raw modes it found on continuing were its own, not the user's.
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
}

TEST_F(JobControl, StopsDuringTheConversionLetItComplete) {
  start();
  term_.send("seite.htm\r");
  stop(SIGTSTP);
  term_.kill(SIGCONT);
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(16) == ">"; })) << term_.screenText();
  EXPECT_EQ(term_.rowText(12), "Fertig!");
  term_.send("text.txt\r");
  // The file is written and the tune plays while stopped and continued again.
  stop(SIGTSTP);
  term_.kill(SIGCONT);
  stop(SIGSTOP);
  term_.kill(SIGCONT);
  ASSERT_TRUE(term_.waitForText(kFarewell)) << term_.screenText();
  EXPECT_EQ(term_.rowText(16), "> text.txt");
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.send(" ");
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 0);
  EXPECT_EQ(dir_.read("text.txt"), convertByReference(html_).text_file);
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
}

TEST_F(JobControl, TheKeyboardProtocolIsPoppedForEachStopAndPushedOnceAfter) {
  term_.answerKeyboardProtocolQuery();
  start();
  ASSERT_EQ(count(term_.output(), kProtocolOn), 1u);
  stop(SIGTSTP);
  EXPECT_EQ(count(term_.output(), kProtocolOff), 1u);
  term_.kill(SIGCONT);
  ASSERT_TRUE(term_.waitFor([&] { return count(term_.output(), kProtocolOn) >= 2; }));

  // After SIGSTOP nothing was popped: what is pushed again comes after a pop, so the terminal's
  // stack holds one entry of the program's either way.
  const std::size_t seen = term_.output().size();
  stop(SIGSTOP);
  term_.kill(SIGCONT);
  ASSERT_TRUE(
      term_.waitFor([&] { return term_.output().find(kProtocolOn, seen) != std::string::npos; }));
  EXPECT_LT(term_.output().find(kProtocolOff, seen), term_.output().find(kProtocolOn, seen));

  term_.send("\r");
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(count(term_.output(), kProtocolOn), count(term_.output(), kProtocolOff));
}

// The terminal's own modes while stopped, on terminals that say how they are set and one that
// does not: as the program found them; and held again after the continue.
class JobControlModes : public ::testing::TestWithParam<PlayedTerminal> {};

TEST_P(JobControlModes, AreGivenBackAsFoundForTheStopAndHeldAgainAfter) {
  const PlayedTerminal& played = GetParam();
  TempDir dir;
  DecModes modes(played.modes, played.answers);
  PtyTerminal term(25, 80);
  term.playDecModes(modes);
  term.startAsJob(kProgram, {}, PtyTerminal::defaultEnvironment(), dir.path().string());
  ASSERT_TRUE(term.waitFor([&] { return term.rowText(7) == ">"; })) << term.screenText();
  auto held = [&] {
    return modes.mode(kAutowrap) == false &&
           modes.mode(kMetaSendsEscape) == played.meta_while_running;
  };
  ASSERT_TRUE(term.waitFor(held)) << term.output();
  for (int signal : {SIGTSTP, SIGSTOP}) {
    term.kill(signal);
    ASSERT_TRUE(term.waitForStop());
    if (signal == SIGTSTP) {
      EXPECT_EQ(modes.modes(), played.modes) << term.output();
    }
    term.kill(SIGCONT);
    // Continued: held again (the terminal is not asked again, which nothing would wait for).
    ASSERT_TRUE(term.waitFor([&] { return held() && !term.stopped(); })) << term.output();
  }
  term.send("\r");
  ASSERT_TRUE(term.waitForExit());
  EXPECT_EQ(modes.modes(), played.modes) << term.output();
}

INSTANTIATE_TEST_SUITE_P(Terminals, JobControlModes, ::testing::ValuesIn(kPlayedTerminals),
                         playedTerminalName);

// Started as nohup starts a program: SIGHUP ignored, the terminal kept.
class HangUpUnderNohup : public ::testing::Test {
 protected:
  void start() {
    term_.startAsJob("/bin/sh", {"-c", "trap '' HUP; exec \"$0\"", kProgram},
                     PtyTerminal::defaultEnvironment(), dir_.path().string());
    ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == ">"; })) << term_.screenText();
  }
  TempDir dir_;
  PtyTerminal term_{25, 80};
};

TEST_F(HangUpUnderNohup, SighupStaysIgnoredAndThePromptEndsWithTheErrorExit) {
  start();
  term_.send("ab");
  term_.kill(SIGHUP);
  term_.send("c");
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == "> abc"; })) << term_.screenText();
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.hangUp();
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 1);
}

// The window closed while the program was stopped: the shell continues it, and there is no
// terminal to take again.
TEST_F(HangUpUnderNohup, WhileStoppedTheContinueFindsNoTerminalAndThePromptEnds) {
  start();
  term_.send("ab");
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == "> ab"; })) << term_.screenText();
  term_.kill(SIGTSTP);
  ASSERT_TRUE(term_.waitForStop());
  term_.hangUp();
  term_.kill(SIGCONT);
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 1);
}

TEST_F(HangUpUnderNohup, ThePromptsEndIsTheErrorExitsMessageOnARedirectedOutput) {
  // The prompt echoes on the terminal; the messages go to the file, where they can be read after.
  term_.start("/bin/sh", {"-c", "trap '' HUP; exec \"$0\" > out.txt", kProgram},
              PtyTerminal::defaultEnvironment(), dir_.path().string());
  // Typed ahead: the prompt takes it, and its echo shows that the prompt runs.
  term_.send("seite");
  ASSERT_TRUE(term_.waitForText("seite"));
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.hangUp();
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 1);
  const std::string out = dir_.read("out.txt");
  EXPECT_NE(out.find("> \r\nFehler! Die Datei kann nicht erstellt oder ge\x94"
                     "ffnet werden!"),
            std::string::npos)
      << out;
}

TEST_F(HangUpUnderNohup, TheFarewellWaitEndsAtOnce) {
  const std::string html = samplePage("page-2k.html");
  dir_.write("seite.htm", html);
  start();
  term_.send("seite.htm\r");
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(16) == ">"; })) << term_.screenText();
  term_.send("text.txt\r");
  ASSERT_TRUE(term_.waitForText(kFarewell)) << term_.screenText();
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.hangUp();
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 0);
  EXPECT_EQ(dir_.read("text.txt"), convertByReference(html).text_file);
}

TEST(StackOverflow, TheTerminalIsGivenBackAllTheSame) {
  PtyTerminal term;
  term.start(KLARWORT_TEST_PROGRAM_DIR "/stack_overflow");
  ASSERT_TRUE(term.waitForExit(std::chrono::seconds(20)));
  EXPECT_EQ(term.terminatingSignal(), SIGSEGV);
  const std::size_t taken = term.output().find("taken");
  ASSERT_NE(taken, std::string::npos) << "the terminal was taken";
  EXPECT_NE(term.output().find("\x1b[?7h", taken), std::string::npos) << "autowrap on again";
  EXPECT_TRUE(PtyTerminal::sameModes(term.modes(), term.initialModes()));
}

}  // namespace
}  // namespace klarwort
