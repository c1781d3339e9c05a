// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/dialogue.h"
#include "program/virtual_program.h"
#include "runtime/cp437_literal.h"
#include "support/key_script.h"
#include "support/sample_pages.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::TempDir;
using testing::typed;
using testing::VirtualProgram;
using testing::WorkingDirectory;

// The count follows the two trailing blanks directly, so a report row is this text, the number and
// "  Zeichen", compared byte for byte in code page 437.
constexpr auto kReport = cp437("Die HTML-Datei enthält  ");
constexpr auto kFarewell = cp437("Datei konvertiert! Danke für den Gebrauch von KLARWORT");
constexpr auto kError = cp437("Fehler! Die Datei kann nicht erstellt oder geöffnet werden!");

class DialogueScenarios : public ::testing::Test {
 protected:
  DialogueScenarios() : cwd_(dir_.path()) {}

  // Compares whole rows: a row that merely contains the text does not count.
  bool shows(std::string_view line) const {
    for (const auto& row : program_.rows()) {
      if (row == line) return true;
    }
    return false;
  }

  // The order of the members matters: dir_ must exist before cwd_ takes its path, and destruction
  // runs backwards, so program_ goes first and the directory last.
  TempDir dir_;
  WorkingDirectory cwd_;
  VirtualProgram program_;
};

TEST_F(DialogueScenarios, TheTypicalRunAsksForBothNamesAndWritesTheText) {
  // The page has 37 bytes, yet the report below says 35: the lines are joined with CR LF between
  // them, and the CR LF after the last line is not counted.
  dir_.write("seite.htm", "<html>\r\n<b>Hallo</b> Welt!\r\n</html>\r\n");
  // Prompt answers are used up in the order they are scripted, so the input name has to come
  // before the output name.
  program_.typeAtPrompt(typed("seite.htm\r"));
  program_.typeAtPrompt(typed("seite.txt\r"));
  program_.pressAtWait(typed("x"));

  EXPECT_EQ(program_.run(), kExitConverted);

  // rows() leaves blank rows out, so this list holds text rows alone; row(n) below counts from 1
  // and does include the blank ones.
  const std::vector<std::string> expected = {
      "KLARWORT  Version 1.0",
      std::string(cp437("Ausgabe vom 22.12.2026, KLARWORT-Team").view()),
      "Bitte eingeben, welche Datei konvertiert werden soll.",
      "Zum Beispiel: C:\\INTERNET\\MUSTER.HTM",
      "> seite.htm",
      std::string(kReport.view()) + "35  Zeichen",
      "seite.htm wird kovertiert... Bitte warten...",
      "Fertig!",
      "Unter welchem Namen soll die Textdatei gespeichert werden?",
      "Zum Beispiel: C:\\INTERNET\\MUSTER.TXT",
      "> seite.txt",
      std::string(kFarewell.view()),
      "Have a nice DOS...",
  };
  EXPECT_EQ(program_.rows(), expected);
  // The blank lines stand where the dialogue puts them.
  EXPECT_EQ(program_.row(1), "");
  EXPECT_EQ(program_.row(2), "KLARWORT  Version 1.0");
  EXPECT_EQ(program_.row(4), "");
  EXPECT_EQ(program_.row(8), "");
  EXPECT_EQ(program_.row(11), "");
  EXPECT_EQ(program_.row(13), "");
  // The two lines that hold nothing but a tag become empty lines and keep their line ends; the
  // final CR LF is added when the text is written.
  EXPECT_EQ(dir_.read("seite.txt"), "\r\nHallo Welt!\r\n\r\n");
  EXPECT_TRUE(program_.released());
}

// The whole tail is upper-cased before its ending is compared, so each spelling becomes SEITE.HTM,
// and the output name is derived from that instead of being asked for.
TEST_F(DialogueScenarios, AnHtmTailConvertsWithoutAskingInAnyLetterCase) {
  for (const std::string tail : {" seite.htm", " SEITE.HTM", " seite.Htm", " seite.hTm"}) {
    SCOPED_TRACE(tail);
    // A fresh directory for each tail keeps a SEITE.TXT written for an earlier one from satisfying
    // the check at the end.
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("seite.htm", "<p>Text</p>");
    VirtualProgram program;
    program.pressAtWait(typed(" "));
    EXPECT_EQ(program.run(tail), kExitConverted);
    EXPECT_EQ(program.program().state().command_line.view(), "SEITE.HTM");
    EXPECT_EQ(program.passings("ask-input.prompt"), 0);
    EXPECT_EQ(program.passings("ask-output.prompt"), 0);
    EXPECT_EQ(program.program().state().output_name.view(), "SEITE.TXT");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "SEITE.TXT"));
  }
}

// A tail that does not end in HTM leads to the input prompt. If the typed name then equals the
// command line byte for byte, the output name is derived from it; otherwise the second prompt
// appears.
TEST_F(DialogueScenarios, OtherTailsAskForTheNamesUnlessTheTypedNameIsTheTail) {
  struct Row {
    std::string tail;
    std::string typed_name;
    bool output_asked;
    // The name typed at the second prompt if there is one, else the name the program must derive.
    // Deriving replaces the last three bytes: SEITE.HTML loses TML, and SEITE.H plus TXT gives
    // SEITE.HTXT.
    std::string output_name;
  };
  const std::vector<Row> rows = {
      {" seite.htm ", "seite.htm", true, "out.txt"},       // the extension is "tm "
      {" seite.html", "SEITE.HTML", false, "SEITE.HTXT"},  // typed as the command line holds it
      {" seite.html", "seite.html", true, "out.txt"},      // the comparison is byte-exact
      {"", "seite.html", true, "out.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tail + "|" + row.typed_name);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    // Both files exist because the rows type either name.
    dir.write("seite.html", "<i>x</i>");
    dir.write("seite.htm", "<i>x</i>");
    VirtualProgram program;
    program.typeAtPrompt(typed(row.typed_name + "\r"));
    // Scripted only when the prompt is expected, since an answer that is never used fails the
    // test.
    if (row.output_asked) program.typeAtPrompt(typed(row.output_name + "\r"));
    program.pressAtWait(typed(" "));
    EXPECT_EQ(program.run(row.tail), kExitConverted);
    EXPECT_EQ(program.passings("ask-output.prompt"), row.output_asked ? 1 : 0);
    EXPECT_EQ(program.program().state().output_name.view(), row.output_name);
    EXPECT_EQ(dir.read(row.output_name), "x\r\n");
  }
}

// The tail becomes AB and the typed name equals it, so the output name is derived. That needs
// three bytes to replace and AB has two, so the run fails, but only once the conversion is done.
TEST_F(DialogueScenarios, AShortTailFailsAfterTheConversionAndWritesNothing) {
  dir_.write("AB", "ab");
  program_.typeAtPrompt(typed("AB\r"));
  EXPECT_EQ(program_.run(" ab"), kExitError);
  const auto rows = program_.rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], "Fertig!");
  EXPECT_EQ(rows.back(), kError.view());
  // The single directory entry is the input file itself, so no output file was created under any
  // name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

// HTM is the shortest name that can be derived from: all three bytes are replaced and nothing
// stands before TXT.
TEST_F(DialogueScenarios, AThreeByteNameDerivesTxtAndAnEmptyFileGivesCrLfOnly) {
  dir_.write("HTM", "");
  program_.pressAtWait(typed(" "));
  EXPECT_EQ(program_.run(" htm"), kExitConverted);
  EXPECT_TRUE(shows(std::string(kReport.view()) + "0  Zeichen"));
  EXPECT_EQ(dir_.read("TXT"), "\r\n");
}

// `*\.` comes to the name `*`: it is refused like `*` itself, and no file of that name appears.
TEST_F(DialogueScenarios, AnOutputNameThatComesToAWildcardIsRefused) {
  dir_.write("seite.htm", "<b>x</b>\r\n");
  for (const char* name : {"*", "*\\.", "a*b\\y\\.."}) {
    SCOPED_TRACE(name);
    // The program is new for each name but the directory is shared, so the two checks after the
    // loop cover all three runs.
    VirtualProgram program;
    program.typeAtPrompt(typed("seite.htm\r"));
    program.typeAtPrompt(typed(std::string(name) + "\r"));
    EXPECT_EQ(program.run(), kExitError);
    EXPECT_EQ(program.rows().back(), kError.view());
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "*"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "a*b"));
}

TEST_F(DialogueScenarios, FailuresEndInTheErrorMessageWithStatusOne) {
  struct Row {
    std::string what;
    std::string name;
    // Empty means that no file is written, so the open has nothing to find.
    std::string page;
  };
  // Each line is 87 bytes plus CR LF, and 400 times 89 gives 35600, which is above 32767. The
  // 25000 bytes of the last row stay below that limit and fail for lack of store instead.
  std::string long_page;
  for (int line = 0; line < 400; ++line) long_page += "<p>" + std::string(80, 'a') + "</p>\r\n";
  const std::vector<Row> rows = {
      {"missing file", "fehlt.htm", ""},
      {"empty name", "", ""},
      {"lines above 32767 bytes", "lang.htm", long_page},
      {"text store full", "voll.htm", std::string(25000, 'a')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    if (!row.page.empty()) dir.write(row.name, row.page);
    VirtualProgram program;
    // These runs end before the output prompt and the farewell, so nothing is scripted for either.
    program.typeAtPrompt(typed(row.name + "\r"));
    EXPECT_EQ(program.run(), kExitError);
    const auto shown = program.rows();
    EXPECT_EQ(shown.back(), kError.view());
    EXPECT_TRUE(program.released());
  }
}

TEST_F(DialogueScenarios, TheSamplePagesConvertOrFailWhereTheirSizeSays) {
  // The two failures differ in how far the run gets: with kStoreFull the page has been read and
  // its length reported, with kTooLong the reading itself fails and no report appears.
  enum class Outcome { kConverts, kStoreFull, kTooLong };
  const std::vector<std::pair<std::string, Outcome>> rows = {
      {"page-2k.html", Outcome::kConverts},
      {"page-8k.html", Outcome::kConverts},
      {"page-15k.html", Outcome::kConverts},
      {"page-16k-crlf.html", Outcome::kConverts},
      // Read whole, but the page and both passes of its conversion do not fit in the store.
      {"page-28k-store-full.html", Outcome::kStoreFull},
      // Fails while it is read: its lines add up to more than a text can hold.
      {"page-40k-too-long.html", Outcome::kTooLong},
  };
  for (const auto& [name, outcome] : rows) {
    SCOPED_TRACE(name);
    const std::string html = testing::samplePage(name);
    const auto reference = testing::convertByReference(html);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("seite.htm", html);
    VirtualProgram program;
    // A failing run never comes to the farewell, and a key left over in the script would fail the
    // test.
    if (outcome == Outcome::kConverts) program.pressAtWait(typed(" "));
    EXPECT_EQ(program.run(" seite.htm"),
              outcome == Outcome::kConverts ? kExitConverted : kExitError);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "SEITE.TXT"), outcome == Outcome::kConverts);
    const auto shown = program.rows();
    const std::string report =
        std::string(kReport.view()) + std::to_string(reference.html_text.size()) + "  Zeichen";
    EXPECT_EQ(std::find(shown.begin(), shown.end(), report) != shown.end(),
              outcome != Outcome::kTooLong);
    // Checks the table against the sample itself: a page marked kTooLong must really exceed the
    // limit, and the others must not.
    EXPECT_EQ(reference.html_text.size() > TextValue::kMaxLength, outcome == Outcome::kTooLong);
    if (outcome == Outcome::kConverts) {
      EXPECT_EQ(dir.read("SEITE.TXT"), reference.text_file);
    } else {
      EXPECT_EQ(shown.back(), kError.view());
    }
  }
}

// The speaker is held before the run, so the tune cannot finish before the key arrives.
TEST_F(DialogueScenarios, AKeyDuringTheTuneStopsItAndTheRestNeverSounds) {
  dir_.write("seite.htm", "x");
  program_.speaker().hold();
  program_.pressAtWait(typed(" "));
  EXPECT_EQ(program_.run(" seite.htm"), kExitConverted);
  const auto played = program_.speaker().played();
  // One entry may have started when the key comes, or none at all; an empty list passes too.
  ASSERT_LE(played.size(), 1u);
  for (const auto& entry : played) EXPECT_FALSE(entry.completed);
}

TEST_F(DialogueScenarios, TheTuneIsQueuedWhileTheFarewellIsShown) {
  dir_.write("seite.htm", "x");
  program_.pressAtWait(typed(" "));
  program_.speaker().hold();
  EXPECT_EQ(program_.run(" seite.htm"), kExitConverted);
  // The farewell follows the tune's start at once: the program never waits for the tune.
  const auto& steps = program_.steps();
  const auto tune = std::find(steps.begin(), steps.end(), "finish.tune");
  // Without this stop, a missing step would leave tune at the end, where tune + 1 is not valid.
  ASSERT_NE(tune, steps.end());
  EXPECT_EQ(*(tune + 1), "finish.farewell");
}

TEST_F(DialogueScenarios, ARestartWhileTheInputIsOpenClosesItAndConvertsAgain) {
  std::string page;
  for (int line = 0; line < 20; ++line) page += "<p>Zeile</p>\r\n";
  dir_.write("seite.htm", page);
  // F3 while the fifth line is read: the restart must not fail on file 1 being open.
  program_.pressAtStep("read.line", {testing::namedKey(Key::kF3)}, 5);
  program_.pressAtWait(typed(" "));
  EXPECT_EQ(program_.run(" seite.htm"), kExitConverted);
  // The first pass at the start counts as well, so 2 means exactly one restart.
  EXPECT_EQ(program_.passings("restart.clear-screen"), 2);
  std::string expected;
  for (int line = 0; line < 20; ++line) expected += "Zeile\r\n";
  // The page appears once: the lines read before the restart are not kept in front of the second
  // reading.
  EXPECT_EQ(dir_.read("SEITE.TXT"), expected);
}

TEST_F(DialogueScenarios, CtrlCAtThePromptEndsWithTheBreakPauseAndStatus130) {
  program_.typeAtPrompt({testing::byteKey('a'), testing::ctrl('c')});
  // This key answers the pause of the break exit, not a farewell.
  program_.pressAtWait(typed(" "));
  EXPECT_EQ(program_.run(), kExitBreak);
  const auto rows = program_.rows();
  ASSERT_GE(rows.size(), 2u);
  // The break mark joins the row of the unfinished answer; no new row is begun for it.
  EXPECT_EQ(rows[rows.size() - 2], "> a*Break*");
  EXPECT_EQ(rows.back(), cp437("Beliebige Taste zum Fortsetzen drücken").view());
  EXPECT_TRUE(program_.released());
}

// Leading blanks are dropped, but a trailing one stays and counts as part of the name.
TEST(CommandLine, LeadingBlanksGoTheTailEndsAtCrOrNulAndLettersAreUpperCased) {
  EXPECT_EQ(commandLineFrom("   seite.htm ").view(), "SEITE.HTM ");
  EXPECT_EQ(commandLineFrom(" a\rb").view(), "A");
  // The length is given because a plain literal would end at the NUL, and the b behind it would
  // never reach the function.
  EXPECT_EQ(commandLineFrom(std::string_view(" a\0b", 4)).view(), "A");
  // Byte 0x84 lies outside ASCII and stays as it is; only the x changes.
  EXPECT_EQ(commandLineFrom(" \x84x").view(), "\x84X");
}

}  // namespace
}  // namespace klarwort
