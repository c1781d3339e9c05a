// SPDX-License-Identifier: MIT
// The function keys and the command console of the program on a pseudo-terminal, typed as a
// terminal sends them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/dialogue_steps.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::endWithEmptyName;
using testing::kConsoleTitle;
using testing::openConsole;
using testing::PtyTerminal;
using testing::TempDir;
using testing::waitForInputPrompt;

const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";
const std::string kPressKey = "Bitte Taste drücken (NICHT RETURN)...";
const auto kF2 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(2));
const auto kF3 = static_cast<VTermKey>(VTERM_KEY_FUNCTION(3));

// How a key reaches the terminal: through libvterm's own encoding, or as raw bytes.
struct Typing {
  std::string what;
  VTermKey key;
  VTermModifier modifiers;
  std::string bytes;  // when not empty, sent instead of the key
};

void type(PtyTerminal& term, const Typing& typing) {
  if (typing.bytes.empty()) {
    term.sendKey(typing.key, typing.modifiers);
  } else {
    term.send(typing.bytes);
  }
}

class ConsoleOnATerminal : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& environment = PtyTerminal::defaultEnvironment()) {
    term_.start(kProgram, {}, environment, dir_.path().string());
    ASSERT_TRUE(waitForInputPrompt(term_, "")) << term_.screenText();
  }

  // The rows of a console answer, from the typed word down to the key request.
  std::vector<std::string> answer(const std::string& word, int request_row) {
    term_.send(word + "\r");
    EXPECT_TRUE(term_.waitFor([&] { return term_.rowText(request_row) == kPressKey; }))
        << term_.screenText();
    std::vector<std::string> rows;
    for (int row = 10; row <= request_row; ++row) rows.push_back(term_.rowText(row));
    return rows;
  }

  // F3 at the console's key wait: the dialogue begins again with F2 live; F2 opens the next one.
  void nextConsole() {
    ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
    term_.sendKey(kF3);
    ASSERT_TRUE(waitForInputPrompt(term_, "")) << term_.screenText();
    term_.sendKey(kF2);
    term_.send("\r");
    ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(9) == kConsoleTitle; }))
        << term_.screenText();
  }

  TempDir dir_;
  PtyTerminal term_{25, 80};
};

TEST_F(ConsoleOnATerminal, F3AndF2AsTerminalsSendThemReachTheTrapsAndNeverThePrompt) {
  const VTermKey f3 = kF3;
  const VTermKey f2 = kF2;
  const std::vector<std::pair<Typing, Typing>> rows = {
      {{"F3", f3, VTERM_MOD_NONE, ""}, {"F2", f2, VTERM_MOD_NONE, ""}},
      {{"Shift+F3", f3, VTERM_MOD_SHIFT, ""}, {"Shift+F2", f2, VTERM_MOD_SHIFT, ""}},
      {{"Ctrl+F3", f3, VTERM_MOD_CTRL, ""}, {"Ctrl+F2", f2, VTERM_MOD_CTRL, ""}},
      {{"Alt+F3", f3, VTERM_MOD_ALT, ""}, {"Alt+F2", f2, VTERM_MOD_ALT, ""}},
      {{"xterm F3", f3, VTERM_MOD_NONE, "\x1bOR"}, {"xterm F2", f2, VTERM_MOD_NONE, "\x1bOQ"}},
      // Shift+F3 looks like a cursor position report.
      {{"xterm Shift+F3", f3, VTERM_MOD_NONE, "\x1b[1;2R"},
       {"xterm Ctrl+F2", f2, VTERM_MOD_NONE, "\x1b[1;5Q"}},
      {{"xterm Alt+F3", f3, VTERM_MOD_NONE, "\x1b[1;3R"},
       {"xterm Ctrl+Alt+Shift+F2", f2, VTERM_MOD_NONE, "\x1b[1;8Q"}},
      {{"rxvt F3", f3, VTERM_MOD_NONE, "\x1b[13~"}, {"rxvt F2", f2, VTERM_MOD_NONE, "\x1b[12~"}},
      {{"rxvt Shift+F3", f3, VTERM_MOD_NONE, "\x1b[25~"},
       {"rxvt Ctrl+F2", f2, VTERM_MOD_NONE, "\x1b[12^"}},
      {{"rxvt Alt+F3", f3, VTERM_MOD_NONE, "\x1b\x1b[13~"},
       {"rxvt Shift+F2", f2, VTERM_MOD_NONE, "\x1b[12$"}},
      {{"Linux F3", f3, VTERM_MOD_NONE, "\x1b[[C"}, {"Linux F2", f2, VTERM_MOD_NONE, "\x1b[[B"}},
      {{"konsole Shift+F3", f3, VTERM_MOD_NONE, "\x1bO2R"},
       {"konsole Ctrl+F2", f2, VTERM_MOD_NONE, "\x1bO5Q"}},
      {{"konsole Alt+F3", f3, VTERM_MOD_NONE, "\x1bO3R"},
       {"konsole Shift+F2", f2, VTERM_MOD_NONE, "\x1bO2Q"}},
  };
  for (const auto& [f3_typing, f2_typing] : rows) {
    SCOPED_TRACE(f3_typing.what + ", " + f2_typing.what);
    TempDir dir;
    PtyTerminal term(25, 80);
    term.start(kProgram, {}, PtyTerminal::defaultEnvironment(), dir.path().string());
    ASSERT_TRUE(waitForInputPrompt(term, "")) << term.screenText();

    // Nothing of the key reaches the line; Enter then restarts instead of opening "abc".
    term.send("ab");
    type(term, f3_typing);
    term.send("c");
    ASSERT_TRUE(waitForInputPrompt(term, " abc")) << term.screenText();
    term.send("\r");
    ASSERT_TRUE(waitForInputPrompt(term, "")) << term.screenText();

    term.send("de");
    type(term, f2_typing);
    term.send("f");
    ASSERT_TRUE(term.waitFor([&] { return term.rowText(7) == "> def"; })) << term.screenText();
    term.send("\r");
    ASSERT_TRUE(term.waitFor([&] { return term.rowText(9) == kConsoleTitle; }))
        << term.screenText();
    EXPECT_EQ(term.rowText(8), "");
    EXPECT_EQ(term.rowText(2), "KLARWORT  Version 1.0");

    // An empty word: the console restarts at once, and an empty name ends the program.
    term.send("\r");
    ASSERT_TRUE(waitForInputPrompt(term, "")) << term.screenText();
    endWithEmptyName(term);
  }
}

TEST_F(ConsoleOnATerminal, TheConsoleWordsShowTheirScreens) {
  dir_.write("seite.htm", "<p>Hallo</p>");
  start();
  openConsole(term_);
  EXPECT_EQ(answer("kumpel", 15),
            (std::vector<std::string>{"> kumpel", "", "Hey Kumpel, danke für die tollen Tips!",
                                      "Ich kann eben doch nicht richtig programmieren ;-)", "",
                                      kPressKey}));

  nextConsole();
  EXPECT_EQ(answer("HILFE", 14),
            (std::vector<std::string>{
                "> HILFE", "", "Lesen Sie bitte die Datei KLARWORT.DOC um Hilfe zu erhalten!", "",
                kPressKey}));

  nextConsole();
  std::string directory_line = "C:" + std::filesystem::canonical(dir_.path()).string();
  std::replace(directory_line.begin(), directory_line.end(), '/', '\\');
  const auto listing = answer("dir", 16);
  ASSERT_EQ(listing.size(), 7u);
  EXPECT_EQ(listing[0], "> dir");
  EXPECT_EQ(listing[2], directory_line);
  EXPECT_EQ(listing[3], "        .   <DIR>         ..  <DIR> seite   .htm");
  EXPECT_TRUE(std::regex_match(listing[4], std::regex(" [1-9][0-9]* Bytes frei"))) << listing[4];
  EXPECT_EQ(listing[5], "");

  nextConsole();
  const std::time_t before = std::time(nullptr);
  const auto date = answer("datum", 14);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(date.size(), 5u);
  char today[16];
  char tomorrow[16];
  std::strftime(today, sizeof today, "%m-%d-%Y", std::localtime(&before));
  std::strftime(tomorrow, sizeof tomorrow, "%m-%d-%Y", std::localtime(&after));
  EXPECT_TRUE(date[2] == today || date[2] == tomorrow) << date[2];

  nextConsole();
  const auto time = answer("zeit", 14);
  ASSERT_EQ(time.size(), 5u);
  std::smatch parts;
  ASSERT_TRUE(
      std::regex_match(time[2], parts, std::regex("([0-2][0-9]):([0-5][0-9]):([0-5][0-9])")))
      << time[2];
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  const int shown = std::stoi(parts[1]) * 3600 + std::stoi(parts[2]) * 60 + std::stoi(parts[3]);
  const int actual = local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec;
  const int apart = (actual - shown + 86400) % 86400;
  EXPECT_LE(std::min(apart, 86400 - apart), 5) << time[2];

  // Any key but F3 at the wait: a letter stays in the buffer and begins the next line.
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.send("q");
  ASSERT_TRUE(waitForInputPrompt(term_, " q")) << term_.screenText();
  term_.send("\x7f");
  ASSERT_TRUE(waitForInputPrompt(term_, "")) << term_.screenText();
  endWithEmptyName(term_);
}

TEST_F(ConsoleOnATerminal, DosRunsComspecInTheUsersModesAndTakesTheTerminalBack) {
  // The script notes the modes it runs in, shows a line, and reads one line from the keyboard.
  const auto shell = dir_.write("shell.sh",
                                "#!/bin/sh\n"
                                "stty -g > modes.txt\n"
                                "echo 'Hallo aus der Shell'\n"
                                "read zeile\n"
                                "printf '%s\\n' \"$zeile\" > zeile.txt\n");
  ASSERT_EQ(chmod(shell.c_str(), 0755), 0);
  start(PtyTerminal::defaultEnvironment({"COMSPEC=" + shell.string()}));
  openConsole(term_);
  term_.send("dos\r");
  ASSERT_TRUE(term_.waitForText("Hallo aus der Shell")) << term_.screenText();
  EXPECT_EQ(term_.rowText(10), "> dos");
  EXPECT_EQ(term_.rowText(12), "DOS wird geladen....");
  EXPECT_EQ(term_.rowText(13), "");
  EXPECT_EQ(term_.rowText(14), "Hallo aus der Shell");

  // While the interpreter runs, F3 is an ordinary key for it: the program records nothing.
  term_.send("\x1bORzeile\r");
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(17) == kPressKey; })) << term_.screenText();
  EXPECT_NE(term_.rowText(15).find("zeile"), std::string::npos) << term_.screenText();
  EXPECT_EQ(term_.rowText(16), "");
  EXPECT_EQ(dir_.read("zeile.txt"), "\x1bORzeile\n");

  // The script ran in the modes the terminal had before the program made it raw.
  unsigned long iflag = 0;
  unsigned long oflag = 0;
  unsigned long cflag = 0;
  unsigned long lflag = 0;
  ASSERT_EQ(std::sscanf(dir_.read("modes.txt").c_str(), "%lx:%lx:%lx:%lx", &iflag, &oflag, &cflag,
                        &lflag),
            4);
  const termios& user = term_.initialModes();
  EXPECT_EQ(iflag, user.c_iflag);
  EXPECT_EQ(oflag, user.c_oflag);
  EXPECT_EQ(cflag, user.c_cflag);
  EXPECT_EQ(lflag, user.c_lflag);
  EXPECT_TRUE(lflag & ICANON);
  EXPECT_TRUE(lflag & ECHO);

  // Raw again: one key without Enter ends the wait, and the dialogue begins again.
  EXPECT_FALSE(term_.modes().c_lflag & ICANON);
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.send("q");
  ASSERT_TRUE(waitForInputPrompt(term_, " q")) << term_.screenText();
  term_.send("\x7f");
  ASSERT_TRUE(waitForInputPrompt(term_, "")) << term_.screenText();
  endWithEmptyName(term_);
}

}  // namespace
}  // namespace klarwort
