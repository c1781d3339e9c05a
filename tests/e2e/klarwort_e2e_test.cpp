// The whole program on a pseudo-terminal, read back through libvterm, as a user runs it.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::PtyTerminal;
using testing::TempDir;

const std::string kProgram = KLARWORT_BINARY_DIR "/klarwort";

std::string samplePage(const std::string& name) {
  std::ifstream in(std::string(KLARWORT_SOURCE_DIR "/../shared/pages/") + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the text file must hold, worked out independently of the program: the lines of the page
// (ended by CR or CR LF; a LF alone stays in its line) joined by CR LF, every tag and every other
// ">" cut out, and one CR LF behind.
std::string expectedText(const std::string& page) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\r') {
      lines.push_back(line);
      line.clear();
      if (i + 1 < page.size() && page[i + 1] == '\n') ++i;
    } else {
      line += page[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
  std::string text = std::regex_replace(joined, std::regex("<[^>]*>"), "");
  std::erase(text, '>');
  return text + "\r\n";
}

class KlarwortOnATerminal : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& arguments = {}) {
    term_.start(kProgram, arguments, PtyTerminal::defaultEnvironment(), dir_.path().string());
  }
  TempDir dir_;
  PtyTerminal term_{25, 80};
};

TEST_F(KlarwortOnATerminal, TheTypicalRun) {
  dir_.write("seite.htm", samplePage("page-15k.html"));
  start();
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == ">"; }));
  EXPECT_EQ(term_.rowText(2), "KLARWORT  Version 1.0");
  EXPECT_EQ(term_.rowText(5), "Bitte eingeben, welche Datei konvertiert werden soll.");
  EXPECT_EQ(term_.rowText(6), "Zum Beispiel: C:\\INTERNET\\MUSTER.HTM");
  EXPECT_EQ(term_.rowText(7), ">");
  EXPECT_EQ(term_.cursorRow(), 7);
  EXPECT_EQ(term_.cursorColumn(), 3);
  term_.send("seite.htm\r");
  ASSERT_TRUE(term_.waitForText("Unter welchem Namen"));
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(16) == ">"; }));
  EXPECT_EQ(term_.rowText(9), "Die HTML-Datei enthält  14667  Zeichen");
  EXPECT_EQ(term_.rowText(10), "seite.htm wird kovertiert... Bitte warten...");
  EXPECT_EQ(term_.rowText(12), "Fertig!");
  EXPECT_EQ(term_.rowText(15), "Zum Beispiel: C:\\INTERNET\\MUSTER.TXT");
  term_.send("text.txt\r");
  ASSERT_TRUE(term_.waitForText("Have a nice DOS..."));
  EXPECT_EQ(term_.rowText(16), "> text.txt");
  EXPECT_EQ(term_.rowText(18), "Datei konvertiert! Danke für den Gebrauch von KLARWORT");
  EXPECT_EQ(term_.rowText(19), "Have a nice DOS...");
  term_.send(" ");
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 0);
  EXPECT_EQ(dir_.read("text.txt"), expectedText(samplePage("page-15k.html")));
  // The terminal is the user's again: its modes, and the shell goes on below the screen.
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
  EXPECT_TRUE(term_.cursorVisible());
  EXPECT_GT(term_.cursorRow(), 19);
}

TEST_F(KlarwortOnATerminal, TheCommandLineShortcutWritesTheDerivedName) {
  dir_.write("SEITE.HTM", samplePage("page-8k.html"));
  start({"seite.htm"});
  ASSERT_TRUE(term_.waitForText("Have a nice DOS..."));
  term_.send("q");
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 0);
  EXPECT_EQ(dir_.read("SEITE.TXT"), expectedText(samplePage("page-8k.html")));
}

TEST_F(KlarwortOnATerminal, AMissingFileEndsWithTheMessageAndStatusOne) {
  start({"fehlt.htm"});
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 1);
  EXPECT_EQ(term_.rowText(6), "Fehler! Die Datei kann nicht erstellt oder geöffnet werden!");
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
}

TEST_F(KlarwortOnATerminal, CtrlCAtThePromptEndsWithTheBreakPauseAndStatus130) {
  start();
  ASSERT_TRUE(term_.waitFor([&] { return term_.rowText(7) == ">"; }));
  term_.send("abc\x03");
  ASSERT_TRUE(term_.waitForText("Beliebige Taste zum Fortsetzen drücken")) << term_.screenText();
  EXPECT_EQ(term_.rowText(7), "> abc*Break*");
  EXPECT_FALSE(term_.exited());
  // Keys pressed during the brief pause are dropped with the buffer: press until one counts.
  for (int press = 0; press < 50 && !term_.exited(); ++press) {
    term_.send("x");
    term_.waitForExit(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(term_.waitForExit());
  EXPECT_EQ(term_.exitStatus(), 130);
  EXPECT_TRUE(PtyTerminal::sameModes(term_.modes(), term_.initialModes()));
}

}  // namespace
}  // namespace klarwort
