// SPDX-License-Identifier: MIT
// `klarwort --help` and `klarwort --version` on a real terminal and with redirected output: text
// on standard output, exit 0, and the terminal left exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/detached_run.h"
#include "support/pty_terminal.h"

namespace klarwort {
namespace {

using testing::PtyTerminal;

const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";

TEST(InformationRequestOnATerminal, AnswersWithoutTouchingTheScreen) {
  for (const auto& [argument, first_line] : {std::pair{"--version", "KLARWORT 1.0"},
                                             std::pair{"--help", "Aufruf: klarwort [SEITE.HTM]"}}) {
    SCOPED_TRACE(argument);
    PtyTerminal term(25, 80);
    term.start(kProgram, {argument});
    ASSERT_TRUE(term.waitForExit());
    EXPECT_EQ(term.exitStatus(), 0);
    EXPECT_EQ(term.rowText(1), first_line);
    // Nothing but the text (the pty turns its LF into CR LF): no clearing, no modes, no queries.
    EXPECT_EQ(term.output().find('\x1b'), std::string::npos) << term.output();
    EXPECT_TRUE(PtyTerminal::sameModes(term.modes(), term.initialModes()));
  }
}

TEST(InformationRequestOnATerminal, AnyOtherCommandLineStartsTheDialogue) {
  PtyTerminal term(25, 80);
  term.start(kProgram, {"--help", "--version"});
  ASSERT_TRUE(term.waitForText("Bitte eingeben, welche Datei konvertiert werden soll."));
  EXPECT_EQ(term.rowText(2), "KLARWORT  Version 1.0");
  term.kill(SIGTERM);
  EXPECT_TRUE(term.waitForExit());
}

// Runs the program with one argument, standard output to `output`, without a terminal.
int runWithOutput(const char* argument, int output) {
  return testing::exitStatusOf(testing::startDetached(kProgram, {argument}, {}, {}, output));
}

TEST(InformationRequestRedirected, GoesToStandardOutputAndAFailedWriteIsNoSuccess) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  EXPECT_EQ(runWithOutput("--version", fds[1]), 0);
  close(fds[1]);
  char buffer[64] = {};
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(read(fds[0], buffer, sizeof buffer))),
            "KLARWORT 1.0\n");
  close(fds[0]);

  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(runWithOutput("--help", full), 1);
  close(full);
}

}  // namespace
}  // namespace klarwort
