// SPDX-License-Identifier: MIT
// The terminal modes the program changes are given back as it found them: at the end, at the
// break exit, to the console's command interpreter, and on a signal; on terminals that answer
// DECRQM with "set", with "reset", and on one that does not answer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/dec_modes.h"
#include "support/dialogue_steps.h"
#include "support/played_terminals.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::DecModes;
using testing::endWithEmptyName;
using testing::kAutowrap;
using testing::kMetaSendsEscape;
using testing::kPlayedTerminals;
using testing::openConsole;
using testing::PlayedTerminal;
using testing::playedTerminalName;
using testing::PtyTerminal;
using testing::TempDir;
using testing::waitForInputPrompt;

const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";

class ModesGivenBack : public ::testing::TestWithParam<PlayedTerminal> {
 protected:
  void SetUp() override {
    // The interpreter shows a line and waits for one.
    const auto shell = dir_.write("shell.sh",
                                  "#!/bin/sh\n"
                                  "echo 'Hallo aus der Shell'\n"
                                  "read zeile\n");
    ASSERT_EQ(chmod(shell.c_str(), 0755), 0);
    term_.playDecModes(modes_);
    term_.start(kProgram, {}, PtyTerminal::defaultEnvironment({"COMSPEC=" + shell.string()}),
                dir_.path().string());
    ASSERT_TRUE(waitForInputPrompt(term_)) << term_.screenText();
  }

  // The modes as the program holds them.
  void expectHeld() {
    EXPECT_EQ(modes_.mode(kAutowrap), false);
    EXPECT_EQ(modes_.mode(kMetaSendsEscape),
              GetParam().meta_while_running || GetParam().modes.at(kMetaSendsEscape));
    EXPECT_FALSE(term_.modes().c_lflag & ICANON);
  }

  // The modes as the user had them: the played terminal's and the pty's.
  void expectFound() {
    EXPECT_EQ(modes_.modes(), GetParam().modes) << term_.output();
    EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
  }

  TempDir dir_;
  DecModes modes_{GetParam().modes, GetParam().answers};
  PtyTerminal term_{25, 80};
};

TEST_P(ModesGivenBack, AtTheEnd) {
  expectHeld();
  endWithEmptyName(term_);
  expectFound();
}

TEST_P(ModesGivenBack, ToTheConsolesInterpreterAndAtTheEndAfterIt) {
  ASSERT_NO_FATAL_FAILURE(openConsole(term_));
  term_.send("dos\r");
  ASSERT_TRUE(term_.waitForText("Hallo aus der Shell")) << term_.screenText();
  expectFound();

  // Taken back: held again, and given back as found at the end.
  term_.send("zeile\r");
  ASSERT_TRUE(term_.waitForText("Bitte Taste")) << term_.screenText();
  expectHeld();
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.send("q");
  ASSERT_TRUE(waitForInputPrompt(term_, " q")) << term_.screenText();
  term_.send("\x7f");
  endWithEmptyName(term_);
  expectFound();
}

TEST_P(ModesGivenBack, AtTheBreakExit) {
  term_.send("\x03");
  ASSERT_TRUE(term_.waitForText("Beliebige Taste zum Fortsetzen")) << term_.screenText();
  // Keys pressed during the brief pause are dropped with the buffer: press until one counts.
  for (int press = 0; press < 50 && !term_.exited(); ++press) {
    term_.send("x");
    term_.waitForExit(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 130);
  expectFound();
}

TEST_P(ModesGivenBack, OnASignal) {
  term_.kill(SIGTERM);
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.terminatingSignal(), SIGTERM);
  expectFound();
}

INSTANTIATE_TEST_SUITE_P(Terminals, ModesGivenBack, ::testing::ValuesIn(kPlayedTerminals),
                         playedTerminalName);

}  // namespace
}  // namespace klarwort
