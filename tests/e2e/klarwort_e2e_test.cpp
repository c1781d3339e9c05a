// SPDX-License-Identifier: MIT
// The whole program on a pseudo-terminal, read back through libvterm, as a user runs it.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "support/mirrored_run.h"
#include "support/pty_terminal.h"
#include "support/sample_pages.h"
#include "support/screen_difference.h"
#include "support/temp_dir.h"
#include "support/user_steps.h"

namespace klarwort {
namespace {

using testing::atKeyWait;
using testing::atPrompt;
using testing::convertByReference;
using testing::MirroredRun;
using testing::PtyTerminal;
using testing::samplePage;
using testing::Scenario;
using testing::showsModel;
using testing::TempDir;

// Drives the built program in its own directory and checks the rows it shows, its exit status and,
// where a run converts, the written file. Three of the four tests first run the same scenario
// through a mirrored run, which records one expected screen per wait; the terminal must then match
// the recorded screen when it reaches that wait. Each test waits for a visible state before it
// sends the next keys, because program and test run concurrently.
const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";

class KlarwortOnATerminal : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& arguments = {}) {
    term_.start(kProgram, arguments, PtyTerminal::defaultEnvironment(), dir_.path().string());
  }
  // The same run on the virtual platform, in a directory of its own (so that its files cannot
  // stand in for the terminal run's): at each wait the terminal must show the program's screen.
  void mirror(const Scenario& scenario, const std::string& name = {},
              const std::string& page = {}) {
    // Without a name no page is written, which suits a scenario that never opens a file, such as
    // the Ctrl+C one.
    if (!name.empty()) mirror_dir_.write(name, page);
    mirror_.emplace(scenario, mirror_dir_.path());
  }
  // `wait` counts the scenario's waits from 0, so the farewell is 2 after two prompts but 0 when
  // the name came on the command line. mirror() must have run before, since mirror_ is empty until
  // then.
  void expectModelAt(std::size_t wait) {
    EXPECT_TRUE(showsModel(term_, mirror_->waits().at(wait)));
  }

  TempDir dir_;
  TempDir mirror_dir_;
  std::optional<MirroredRun> mirror_;
  // Declared last and so destroyed first: the terminal goes before the directory its program runs
  // in, and mirror_ goes before mirror_dir_.
  PtyTerminal term_{25, 80};
};

TEST_F(KlarwortOnATerminal, TheTypicalRun) {
  const std::string html = samplePage("page-15k.html");
  const auto page = convertByReference(html);
  dir_.write("seite.htm", html);
  mirror({{}, testing::bothNames()}, "seite.htm", html);
  start();
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == ">"; }));
  expectModelAt(0);
  EXPECT_EQ(term_.rowText(2), "KLARWORT  Version 1.0");
  EXPECT_EQ(term_.rowText(5), "Bitte eingeben, welche Datei konvertiert werden soll.");
  EXPECT_EQ(term_.rowText(6), "Zum Beispiel: C:\\INTERNET\\MUSTER.HTM");
  EXPECT_EQ(term_.rowText(7), ">");
  EXPECT_EQ(term_.cursorRow(), 7);
  // The prompt "> " fills columns 1 and 2; rowText drops the trailing blank, so only the cursor
  // shows it.
  EXPECT_EQ(term_.cursorColumn(), 3);
  term_.send("seite.htm\r");
  ASSERT_TRUE(term_.waitForText("Unter welchem Namen"));
  // The question appears above its prompt, so its text alone doesn't prove that the program has
  // reached the second wait, which the next line compares.
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(16) == ">"; }));
  expectModelAt(1);
  // The expected count is the size of the reference conversion's html_text, not of the page as
  // written to disk.
  EXPECT_EQ(term_.rowText(9),
            "Die HTML-Datei enthält  " + std::to_string(page.html_text.size()) + "  Zeichen");
  EXPECT_EQ(term_.rowText(10), "seite.htm wird kovertiert... Bitte warten...");
  EXPECT_EQ(term_.rowText(12), "Fertig!");
  EXPECT_EQ(term_.rowText(15), "Zum Beispiel: C:\\INTERNET\\MUSTER.TXT");
  term_.send("text.txt\r");
  ASSERT_TRUE(term_.waitForText("Have a nice DOS..."));
  expectModelAt(2);
  EXPECT_EQ(term_.rowText(16), "> text.txt");
  EXPECT_EQ(term_.rowText(18), "Datei konvertiert! Danke für den Gebrauch von KLARWORT");
  EXPECT_EQ(term_.rowText(19), "Have a nice DOS...");
  // The farewell text can be on the screen before the key wait begins, and a key sent too early
  // would not end it.
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.send(" ");
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 0);
  EXPECT_EQ(dir_.read("text.txt"), page.text_file);
  // The terminal is the user's again: its modes, and the shell goes on below the screen.
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
  EXPECT_TRUE(term_.cursorVisible());
  EXPECT_EQ(term_.cursorRow(), 21) << "below the blank line after the farewell";
  EXPECT_EQ(term_.cursorColumn(), 1);
}

TEST_F(KlarwortOnATerminal, TheCommandLineShortcutWritesTheDerivedName) {
  const std::string html = samplePage("page-8k.html");
  // The file's name is in upper case and the argument in lower case: the run passes only if the
  // lookup ignores case and the output is named SEITE.TXT.
  dir_.write("SEITE.HTM", html);
  mirror({{"seite.htm"}, {atKeyWait("q")}}, "SEITE.HTM", html);
  start({"seite.htm"});
  ASSERT_TRUE(term_.waitForText("Have a nice DOS..."));
  expectModelAt(0);
  ASSERT_TRUE(term_.waitUntilWaitingForKeys()) << term_.screenText();
  term_.send("q");
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 0);
  EXPECT_EQ(dir_.read("SEITE.TXT"), convertByReference(html).text_file);
}

TEST_F(KlarwortOnATerminal, AMissingFileEndsWithTheMessageAndStatusOne) {
  start({"fehlt.htm"});
  // No key is sent: this error path must end without a key wait.
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 1);
  EXPECT_EQ(term_.rowText(6), "Fehler! Die Datei kann nicht erstellt oder geöffnet werden!");
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
}

TEST_F(KlarwortOnATerminal, CtrlCAtThePromptEndsWithTheBreakPauseAndStatus130) {
  // \x03 is the byte that Ctrl+C sends. The second step is the key that ends the pause.
  mirror({{}, {atPrompt("abc\x03"), atKeyWait("x")}});
  start();
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == ">"; }));
  expectModelAt(0);
  term_.send("abc\x03");
  ASSERT_TRUE(term_.waitForText("Beliebige Taste zum Fortsetzen drücken")) << term_.screenText();
  expectModelAt(1);
  EXPECT_EQ(term_.rowText(7), "> abc*Break*");
  EXPECT_FALSE(term_.exited());
  // Keys pressed during the brief pause are dropped with the buffer: press until one counts.
  for (int press = 0; press < 50 && !term_.exited(); ++press) {
    term_.send("x");
    // Paces the presses: 50 at up to 100 ms each give the pause about 5 seconds. The result is
    // ignored because the loop condition and the assertion after it check for the exit.
    term_.waitForExit(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(term_.waitForExit());
  // 130 is 128 + 2, the shell convention for an end by SIGINT.
  EXPECT_EQ(term_.exitStatus(), 130);
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
}

}  // namespace
}  // namespace klarwort
