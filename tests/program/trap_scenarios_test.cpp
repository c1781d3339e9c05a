// SPDX-License-Identifier: MIT
// The function-key traps and the command console in the whole program: scripted keys pressed at
// prompts, key waits and named step boundaries of the dialogue, on the virtual screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "conversion/dialogue.h"
#include "program/virtual_program.h"
#include "runtime/cp437_literal.h"
#include "support/key_script.h"
#include "support/temp_dir.h"

namespace klarwort {
namespace {

using testing::namedKey;
using testing::script;
using testing::TempDir;
using testing::typed;
using testing::VirtualProgram;
using testing::WorkingDirectory;
using Lines = std::vector<std::string>;

const KeyEvent kF2 = namedKey(Key::kF2);
const KeyEvent kF3 = namedKey(Key::kF3);
// A list of one event; kEnter[0] serves where a key is put together with others in braces.
const std::vector<KeyEvent> kEnter = typed("\r");

// Screen rows are strings of code page 437 bytes, so expected texts with umlauts must be converted
// to the same bytes before they are compared.
template <std::size_t N>
std::string text(const Cp437Literal<N>& literal) {
  return std::string(literal.view());
}

// kFirstScreen below copies several of these strings while it is initialised. Objects in one file
// are initialised in the order they are defined, so these have to stay above it.
const std::string kBanner = "KLARWORT  Version 1.0";
const std::string kCredit = text(cp437("Ausgabe vom 22.12.2026, KLARWORT-Team"));
const std::string kAskInput = "Bitte eingeben, welche Datei konvertiert werden soll.";
const std::string kInputExample = "Zum Beispiel: C:\\INTERNET\\MUSTER.HTM";
const std::string kAskOutput = "Unter welchem Namen soll die Textdatei gespeichert werden?";
const std::string kOutputExample = "Zum Beispiel: C:\\INTERNET\\MUSTER.TXT";
const std::string kTitle = text(cp437("Internes Kommando:"));
const std::string kPressKey = text(cp437("Bitte Taste drücken (NICHT RETURN)..."));
const std::string kKumpel1 = text(cp437("Hey Kumpel, danke für die tollen Tips!"));
const std::string kKumpel2 = text(cp437("Ich kann eben doch nicht richtig programmieren ;-)"));
const std::string kHelp =
    text(cp437("Lesen Sie bitte die Datei KLARWORT.DOC um Hilfe zu erhalten!"));
const std::string kLoading = text(cp437("DOS wird geladen...."));
const std::string kError =
    text(cp437("Fehler! Die Datei kann nicht erstellt oder geöffnet werden!"));

// The first screen of a dialogue, as it stands while the input prompt waits for its first key.
const Lines kFirstScreen = {"", kBanner, kCredit, "", kAskInput, kInputExample, ">"};

// Every row of the screen from the top down to the last one that is not blank.
Lines screen(const VirtualProgram& program) {
  Lines shown;
  // Covers rows 1 to 24. Index 0 of the result is row 1, so the banner in row 2 is found at index
  // 1, and a cleared screen gives an empty list.
  for (int row = 1; row < 25; ++row) shown.push_back(program.row(row));
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

// The rows from the `count`-th last one on.
Lines lastRows(const Lines& rows, std::size_t count) {
  // The count is capped at the number of rows, so a short screen is returned whole instead of
  // reaching before its first row.
  return Lines(rows.end() - static_cast<std::ptrdiff_t>(std::min(count, rows.size())), rows.end());
}

// The screen as it stands at the n-th passing of a step boundary, filled in while the program runs.
std::shared_ptr<Lines> screenAt(VirtualProgram& program, const std::string& step, int passing = 1) {
  // The list is still empty when it is returned and is filled during run(), so it must be read
  // after the run. Sharing the ownership keeps it alive for both the scripted action and the test.
  // The action refers to the program, which must still exist when the step is passed.
  auto shot = std::make_shared<Lines>();
  program.atStep(
      step, [&program, shot] { *shot = screen(program); }, passing);
  return shot;
}

// A trap's state at the n-th passing of a step boundary.
std::shared_ptr<TrapState> stateAt(VirtualProgram& program, Key key, const std::string& step,
                                   int passing = 1) {
  // Holds kOff until the step is passed, so like the screen it means something only after the run.
  auto state = std::make_shared<TrapState>(TrapState::kOff);
  program.atStep(
      step, [&program, state, key] { *state = program.program().traps().state(key); }, passing);
  return state;
}

// The boundaries passed after the n-th passing of `step`, at most `count` of them.
Lines stepsAfter(const VirtualProgram& program, const std::string& step, int passing,
                 std::size_t count) {
  const auto& steps = program.steps();
  int seen = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The count goes up only when the name matches, because the second half of the condition is
    // not evaluated otherwise. The passing itself is not part of the result.
    if (steps[i] == step && ++seen == passing) {
      const std::size_t end = std::min(steps.size(), i + 1 + count);
      return Lines(steps.begin() + static_cast<std::ptrdiff_t>(i + 1),
                   steps.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  // The step was passed fewer than n times; a comparison with a non-empty list then fails.
  return {};
}

// The arming of F2 and the jump, the F3 handler's three steps, then the first step it leads to.
Lines consoleKeyThen(const std::string& next) {
  // A boundary is recorded before its step runs, and traps are checked there. A recorded step
  // followed by the first step of a handler was therefore displaced, not carried out.
  return {"console-key.arm", "console-key.enable", "console-key.restart", next};
}

// A dialogue run to its end from an input prompt: both names and a key at the farewell.
void finishDialogue(VirtualProgram& program) {
  // Appends to the script and runs nothing, so it has to follow the entries meant for earlier
  // prompts and waits.
  program.typeAtPrompt(typed("seite.htm\r"));
  program.typeAtPrompt(typed("seite.txt\r"));
  program.pressAtWait(typed(" "));
}

// F3 and Enter at the first prompt, then F2 and Enter at the second: the console opens.
void openConsole(VirtualProgram& program, std::uint8_t modifiers = 0) {
  // F2 has no trap until the F3 handler arms it, hence two prompts. Each Enter completes the line,
  // and the trap is dispatched at the next boundary.
  program.typeAtPrompt({namedKey(Key::kF3, modifiers), kEnter[0]});
  program.typeAtPrompt({namedKey(Key::kF2, modifiers), kEnter[0]});
}

// Common ground for the trap tests. F3 leads through its handler, which arms and enables F2, back
// to the restart point; F2 then opens the console, which also ends at the restart point. The tests
// follow this path by counting passings: restart.clear-screen counts the first start plus each
// restart, and console-key.arm counts the F3 handler alone.
class TrapScenarios : public ::testing::Test {
 protected:
  // The page is written in the constructor body, after the working directory has been set up.
  TrapScenarios() : cwd_(dir_.path()) { dir_.write("seite.htm", "<p>Hallo</p>"); }

  TempDir dir_;
  WorkingDirectory cwd_;
  VirtualProgram program_;
};

// F3 counts only once the restart point has enabled it, and F2 only once the F3 handler has run. A
// press before that leaves no trace: one pass, no handler, and F2 still off.
TEST_F(TrapScenarios, APressBeforeF3IsEnabledIsOrdinaryAndOneAfterRestarts) {
  struct Row {
    std::string step;
    int passing;
    KeyEvent key;
    int passes;  // passes through the restart point
  };
  // clang-format off
  const std::vector<Row> rows = {
      {"start.command-line",   1, kF3, 1},
      {"restart.clear-screen", 1, kF3, 1},
      {"restart.enable-f3",    1, kF3, 1},  // the boundary before the enable
      {"banner.blank",         1, kF2, 1},  // F2 before any F3
      {"ask-input.line",       1, kF2, 1},
      {"banner.blank",         1, kF3, 2},  // during output
      {"report.count",         1, kF3, 2},
      {"strip.pass1.read",     3, kF3, 2},  // during the conversion
      {"output.test-derive",   1, kF3, 2},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("seite.htm", "<p>Hallo</p>");
    VirtualProgram program;
    program.pressAtStep(row.step, {row.key}, row.passing);
    // A restart after the input prompt asks for the name again.
    const bool asked_twice = row.passes == 2 && row.step != "banner.blank";
    if (asked_twice) program.typeAtPrompt(typed("seite.htm\r"));
    finishDialogue(program);

    EXPECT_EQ(program.run(), kExitConverted);
    EXPECT_EQ(program.passings("restart.clear-screen"), row.passes);
    // The first pass comes from the start and not from F3, hence one less.
    EXPECT_EQ(program.passings("console-key.arm"), row.passes - 1);
    EXPECT_EQ(program.program().traps().state(Key::kF2),
              row.passes == 2 ? TrapState::kEnabled : TrapState::kOff);
    EXPECT_EQ(program.passings("console.blank"), 0);
    EXPECT_EQ(screen(program)[1], kBanner);
    EXPECT_EQ(dir.read("seite.txt"), "Hallo\r\n");
  }
}

// The error exit and the break exit must run to their end. F3 was enabled during the dialogue, yet
// pressed there it starts no handler and no second pass.
TEST_F(TrapScenarios, NoTrapIsDispatchedOnceTheErrorExitOrTheBreakExitRuns) {
  struct Row {
    std::string what;
    std::string step;  // where F3 is pressed; empty: at the break exit's key wait
    int status;
  };
  const std::vector<Row> rows = {
      {"error exit, first step", "error.blank", kExitError},
      {"error exit, last step", "error.end", kExitError},
      {"break exit", "", kExitBreak},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    VirtualProgram program;
    if (row.step.empty()) {
      program.typeAtPrompt({testing::ctrl('c')});
      // The F3 press is the key that ends the pause of the break exit.
      program.pressAtWait({kF3});
    } else {
      program.typeAtPrompt(typed("fehlt.htm\r"));
      program.pressAtStep(row.step, {kF3});
    }
    EXPECT_EQ(program.run(), row.status);
    EXPECT_EQ(program.passings("console-key.arm"), 0);
    EXPECT_EQ(program.passings("restart.clear-screen"), 1);
    EXPECT_TRUE(program.released());
  }
}

TEST_F(TrapScenarios, F3AtThePromptTakesTheLineThenRestartsWithoutOpeningTheFile) {
  // The editing goes on as before around the press.
  program_.typeAtPrompt(script({typed("seitX"), {kF3, testing::byteKey(0x08)}, typed("e.htm\r")}));
  // Taken when the line is complete but not yet assigned; the row shows that F3 left no mark and
  // that the backspace after it removed the X.
  const auto after_enter = screenAt(program_, "ask-input.assign");
  const auto asked_again = screenAt(program_, "ask-input.prompt", 2);
  finishDialogue(program_);

  EXPECT_EQ(program_.run(), kExitConverted);
  EXPECT_EQ(lastRows(*after_enter, 1), Lines{"> seite.htm"});
  // The assignment after the prompt is the step that the dispatch displaces.
  EXPECT_EQ(stepsAfter(program_, "ask-input.assign", 1, 4),
            consoleKeyThen("restart.arm-error-trap"));
  // The one open belongs to the second dialogue; the name taken in the first was never used.
  EXPECT_EQ(program_.passings("read.open"), 1);
  // The boundary lies before the prompt prints its mark, so the last row of the first screen is
  // left out.
  const Lines banner_again(kFirstScreen.begin(), kFirstScreen.end() - 1);
  EXPECT_EQ(*asked_again, banner_again);
  EXPECT_EQ(program_.passings("ask-input.prompt"), 2);
}

TEST_F(TrapScenarios, F2AfterF3OpensTheConsoleBelowTheDialogueAndAnEmptyWordRestarts) {
  openConsole(program_);
  program_.typeAtPrompt(kEnter);  // the console's prompt
  const auto at_console_prompt = screenAt(program_, "console.prompt");
  // The third banner: the first start, the restart by F3 and the restart by the console.
  const auto after_console = screenAt(program_, "banner.blank", 3);
  const auto f2_after = stateAt(program_, Key::kF2, "banner.blank", 3);
  finishDialogue(program_);

  EXPECT_EQ(program_.run(), kExitConverted);
  Lines expected = kFirstScreen;
  // The console does not clear the screen; its blank row and title are added under the open
  // dialogue.
  expected.insert(expected.end(), {"", kTitle});
  EXPECT_EQ(*at_console_prompt, expected);
  // Every row is tested, none runs, and the jump clears the screen at once.
  EXPECT_EQ(program_.passings("console.test-shell"), 1);
  EXPECT_EQ(program_.passings("console.key.blank"), 0);
  EXPECT_EQ(stepsAfter(program_, "console.restart", 1, 1), Lines{"restart.arm-error-trap"});
  EXPECT_EQ(*after_console, Lines{});
  // The console leaves its F2 handler by a jump to the restart point. Nothing there releases F2,
  // so it stays suspended until the F3 handler enables it again.
  EXPECT_EQ(*f2_after, TrapState::kSuspended);
  EXPECT_EQ(program_.program().traps().state(Key::kF2), TrapState::kSuspended);
}

// While F2 is suspended its presses are remembered as one. The enable in the F3 handler releases
// that press, and the console opens before the handler's jump to the restart point is carried out.
TEST_F(TrapScenarios, F2AfterAConsoleIsRememberedAndTheNextF3OpensTheConsoleAtOnce) {
  openConsole(program_);
  program_.typeAtPrompt(kEnter);
  // The console has ended: F2 shows nothing, however often it is pressed.
  program_.typeAtPrompt(script({{kF2, kF2}, typed("seite.htm"), {kF2}, kEnter}));
  const auto at_open = screenAt(program_, "read.open");
  const auto f2_at_open = stateAt(program_, Key::kF2, "read.open");
  // F3 at the output prompt opens the console without a restart before it.
  program_.typeAtPrompt({kF3, kEnter[0]});
  const auto at_console_prompt = screenAt(program_, "console.prompt", 2);
  int clears_at_console = 0;
  // A second action at the same passing as the screen above; it notes how many restarts had
  // happened by then.
  program_.atStep(
      "console.prompt", [&] { clears_at_console = program_.passings("restart.clear-screen"); }, 2);
  program_.typeAtPrompt(typed("kumpel\r"));
  // The x ends the wait but stays in the keyboard buffer, so the next answer begins with a
  // backspace to remove it.
  program_.pressAtWait(typed("x"));
  // No F2 is remembered now: F3 restarts normally and makes F2 live again.
  program_.typeAtPrompt(script({typed("\b"), {kF3}, kEnter}));
  finishDialogue(program_);

  EXPECT_EQ(program_.run(), kExitConverted);
  EXPECT_EQ(lastRows(*at_open, 1), Lines{"> seite.htm"});
  EXPECT_EQ(*f2_at_open, TrapState::kSuspendedPending);
  EXPECT_EQ(stepsAfter(program_, "ask-output.assign", 1, 4), consoleKeyThen("console.blank"));
  // The start, the F3 at the first prompt and the end of the first console. A fourth would mean
  // that this F3 had restarted before the console opened.
  EXPECT_EQ(clears_at_console, 3);
  EXPECT_EQ(lastRows(*at_console_prompt, 6),
            (Lines{"", kAskOutput, kOutputExample, ">", "", kTitle}));
  EXPECT_EQ((*at_console_prompt)[1], kBanner);
  // One kumpel passes this step three times; the first console, given an empty word, adds none.
  EXPECT_EQ(program_.passings("console.kumpel"), 3);
  // The fourth input prompt: two were spent on opening the first console, the third took the file
  // name, and this one follows the second console.
  EXPECT_EQ(stepsAfter(program_, "ask-input.assign", 4, 4),
            consoleKeyThen("restart.arm-error-trap"));
  EXPECT_EQ(program_.passings("restart.clear-screen"), 5);
  EXPECT_EQ(program_.program().traps().state(Key::kF2), TrapState::kEnabled);
  EXPECT_EQ(dir_.read("seite.txt"), "Hallo\r\n");
}

// This console is opened from inside the F3 handler, so F3 is itself suspended there. A press is
// kept and takes effect only after the restart point enables F3 again.
TEST_F(TrapScenarios, F3InAConsoleOpenedAtOnceIsRememberedAndRunsAgainBeforeTheBanner) {
  openConsole(program_);
  program_.typeAtPrompt(kEnter);
  // F2 remembered, then F3, at one prompt: F3 opens the console at once.
  program_.typeAtPrompt({kF2});
  program_.typeAtPrompt({kF3, kEnter[0]});
  const auto f3_in_console = stateAt(program_, Key::kF3, "console.prompt", 2);
  // F3 is suspended in that console: the word is carried out.
  program_.typeAtPrompt(script({{kF3}, typed("kumpel\r")}));
  // A backspace left in the buffer has nothing to delete at the next prompt, so the file name can
  // be typed as usual.
  program_.pressAtWait(typed("\b"));
  finishDialogue(program_);

  EXPECT_EQ(program_.run(), kExitConverted);
  EXPECT_EQ(*f3_in_console, TrapState::kSuspended);
  EXPECT_EQ(program_.passings("console.kumpel"), 3);
  // The enable at the restart point queues the remembered F3; it runs before the banner.
  EXPECT_EQ(stepsAfter(program_, "restart.enable-f3", 4, 2),
            (Lines{"banner.blank", "console-key.arm"}));
  // The start, the first F3, the two consoles and the remembered F3.
  EXPECT_EQ(program_.passings("restart.clear-screen"), 5);
  EXPECT_EQ(program_.program().traps().state(Key::kF2), TrapState::kEnabled);
}

// Both traps are live when the line ends. F2 goes first, but F3 is not suspended by it, so the F3
// handler takes over before the console shows its title.
TEST_F(TrapScenarios, F2ThenF3AtOnePromptDispatchesF3AtTheConsolesFirstCheck) {
  program_.typeAtPrompt({kF3, kEnter[0]});
  program_.typeAtPrompt({kF2});
  program_.typeAtPrompt({kF3, kEnter[0]});
  finishDialogue(program_);

  EXPECT_EQ(program_.run(), kExitConverted);
  EXPECT_EQ(stepsAfter(program_, "ask-input.assign", 2, 5),
            (Lines{"console.blank", "console-key.arm", "console-key.enable", "console-key.restart",
                   "restart.arm-error-trap"}));
  EXPECT_EQ(program_.passings("console.title"), 0);
  // Opening the console had suspended F2; the F3 handler that followed enabled it again.
  EXPECT_EQ(program_.program().traps().state(Key::kF2), TrapState::kEnabled);
}

// The reverse order: F3 is dispatched first, and F2, still live from the restart before, takes
// over at the handler's first boundary. The arming and enabling of F2 are therefore not carried
// out this time.
TEST_F(TrapScenarios, F3ThenF2AtOnePromptOpensTheConsoleFromTheF3Handler) {
  program_.typeAtPrompt({kF3, kEnter[0]});
  program_.typeAtPrompt({kF3});
  program_.typeAtPrompt({kF2, kEnter[0]});
  const auto f3_in_console = stateAt(program_, Key::kF3, "console.prompt");
  const auto at_console_prompt = screenAt(program_, "console.prompt");
  program_.typeAtPrompt(kEnter);
  finishDialogue(program_);

  EXPECT_EQ(program_.run(), kExitConverted);
  EXPECT_EQ(stepsAfter(program_, "ask-input.assign", 2, 2),
            (Lines{"console-key.arm", "console.blank"}));
  EXPECT_EQ(*f3_in_console, TrapState::kSuspended);
  Lines expected = kFirstScreen;
  expected.insert(expected.end(), {"", kTitle});
  EXPECT_EQ(*at_console_prompt, expected);
  EXPECT_EQ(program_.passings("restart.clear-screen"), 3);
  // Both were suspended in the console. The restart point enables F3 but not F2, so the two end up
  // in different states.
  EXPECT_EQ(program_.program().traps().state(Key::kF2), TrapState::kSuspended);
  EXPECT_EQ(program_.program().traps().state(Key::kF3), TrapState::kEnabled);
}

TEST_F(TrapScenarios, TheKeyAtTheConsolesWaitDecidesWhetherF2IsLiveAgain) {
  struct Row {
    KeyEvent key;
    // The second boundary after the wait; the first is console.test-help with either key, and it
    // is there that F3 is dispatched.
    std::string after_wait;
    TrapState f2;
  };
  const std::vector<Row> rows = {
      {kF3, "console-key.arm", TrapState::kEnabled},
      {testing::byteKey('x'), "console.test-dir", TrapState::kSuspended},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.after_wait);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("seite.htm", "<p>Hallo</p>");
    VirtualProgram program;
    openConsole(program);
    program.typeAtPrompt(typed("kumpel\r"));
    // Either key ends the wait, but only x is left in the buffer. The backspace at the start of
    // the next answer removes it and does nothing after F3.
    program.pressAtWait({row.key});
    const auto f2 = stateAt(program, Key::kF2, "banner.blank", 3);
    // A letter stays in the buffer and begins the next line.
    program.typeAtPrompt(script({typed("\b"), typed("seite.htm\r")}));
    program.typeAtPrompt(typed("seite.txt\r"));
    program.pressAtWait(typed(" "));

    EXPECT_EQ(program.run(), kExitConverted);
    EXPECT_EQ(stepsAfter(program, "console.key.wait", 1, 2),
              (Lines{"console.test-help", row.after_wait}));
    EXPECT_EQ(*f2, row.f2);
    // Both rows restart once after the console, by way of the F3 handler or of the console's own
    // jump. The count alone would not tell them apart.
    EXPECT_EQ(program.passings("restart.clear-screen"), 3);
  }
}

TEST_F(TrapScenarios, AtTheFarewellF3RestartsAndAnUntrappedF2EndsTheWait) {
  struct Row {
    KeyEvent key;
    // Also the number of dialogues: each restart from the farewell converts again and ends in
    // another farewell, which then needs a key of its own.
    int waits;
  };
  // F2 was never armed in this run, so it acts like any other key and ends the program.
  for (const Row& row : {Row{kF3, 2}, Row{kF2, 1}, Row{namedKey(Key::kF3, modifier::kShift), 2}}) {
    SCOPED_TRACE(row.waits);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("SEITE.HTM", "<p>Hallo</p>");
    VirtualProgram program;
    program.pressAtWait({row.key});
    if (row.waits == 2) program.pressAtWait(typed(" "));
    EXPECT_EQ(program.run(" seite.htm"), kExitConverted);
    EXPECT_EQ(program.passings("finish.wait"), row.waits);
    EXPECT_EQ(program.passings("restart.clear-screen"), row.waits);
    EXPECT_EQ(dir.read("SEITE.TXT"), "Hallo\r\n");
  }
}

TEST_F(TrapScenarios, ARestartWhileAFileIsOpenClosesItAndTheNextConversionSucceeds) {
  struct Row {
    std::string step;
    int passing;
  };
  std::string page;
  std::string expected;
  // Each line has its own number, so a line that is lost, doubled or left over from the first
  // attempt shows in the comparison.
  for (int line = 0; line < 300; ++line) {
    page += "<li>Zeile " + std::to_string(line) + "</li>\r\n";
    expected += "Zeile " + std::to_string(line) + "\r\n";
  }
  // The first two steps interrupt the reading, halfway and at the last line; the other two
  // interrupt the writing.
  for (const Row& row : {Row{"read.append", 150}, Row{"read.test-end", 300}, Row{"write.line", 1},
                         Row{"write.close", 1}}) {
    SCOPED_TRACE(row.step);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("SEITE.HTM", page);
    VirtualProgram program;
    program.pressAtStep(row.step, {kF3}, row.passing);
    program.pressAtWait(typed(" "));
    EXPECT_EQ(program.run(" seite.htm"), kExitConverted);
    EXPECT_EQ(program.passings("restart.clear-screen"), 2);
    // The second conversion must give the whole text once, whatever the first had already read or
    // written.
    EXPECT_EQ(dir.read("SEITE.TXT"), expected);
  }
}

TEST_F(TrapScenarios, HoldingF3MergesIntoOneRestartAndLaterRepeatsQueueAnew) {
  // An entry without Enter leaves the line open, so these five presses and the Enter after them
  // all belong to the first prompt.
  for (int repeat = 0; repeat < 5; ++repeat) program_.typeAtPrompt({kF3});
  program_.typeAtPrompt(kEnter);
  // Still held once the restart point has enabled F3 again: one more restart.
  program_.pressAtStep("banner.credit", {kF3, kF3, kF3}, 2);
  finishDialogue(program_);

  EXPECT_EQ(program_.run(), kExitConverted);
  // One handler run for the five presses at the prompt and one for the three at the banner:
  // presses that arrive before the dispatch count once.
  EXPECT_EQ(program_.passings("console-key.arm"), 2);
  EXPECT_EQ(program_.passings("restart.clear-screen"), 3);
  // The second pass is interrupted at the banner, before it asks anything, so only the first and
  // third passes show the prompt.
  EXPECT_EQ(program_.passings("ask-input.prompt"), 2);
}

TEST_F(TrapScenarios, ShiftCtrlAndAltMakeNoDifferenceAndNeverReachThePrompt) {
  for (const std::uint8_t modifiers :
       {modifier::kShift, modifier::kCtrl, modifier::kAlt,
        static_cast<std::uint8_t>(modifier::kShift | modifier::kCtrl | modifier::kAlt)}) {
    SCOPED_TRACE(static_cast<int>(modifiers));
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("seite.htm", "<p>Hallo</p>");
    VirtualProgram program;
    openConsole(program, modifiers);
    // The first line was ended by Enter alone, so a bare mark proves that the modified F3 put no
    // character into it.
    const auto first_prompt = screenAt(program, "ask-input.assign");
    const auto at_console_prompt = screenAt(program, "console.prompt");
    program.typeAtPrompt(kEnter);
    finishDialogue(program);

    EXPECT_EQ(program.run(), kExitConverted);
    EXPECT_EQ(lastRows(*first_prompt, 1), Lines{">"});
    EXPECT_EQ(lastRows(*at_console_prompt, 3), (Lines{">", "", kTitle}));
    EXPECT_EQ(program.passings("console.title"), 1);
  }
}

TEST_F(TrapScenarios, EachWordShowsItsLinesThenTheKeyRequest) {
  // The word as typed, the clock the program is given, and the rows expected between the prompt
  // and the key request.
  struct Row {
    std::string word;
    ClockReading clock;
    Lines lines;
  };
  const ClockReading afternoon{2026, 12, 22, 17, 30, 5, 20};
  // At the last second of the day, with 60 in the last field, the time is shown as 24:00:00 and
  // not as 00:00:00, while the date stays on the old day.
  const ClockReading midnight{1999, 1, 2, 23, 59, 59, 60};
  const std::vector<Row> rows = {
      {"kumpel", afternoon, {kKumpel1, kKumpel2}},
      {"Kumpel", afternoon, {kKumpel1, kKumpel2}},
      {"help", afternoon, {kHelp}},
      {"HILFE", afternoon, {kHelp}},
      {"Help", afternoon, {kHelp}},
      {"hilfe", afternoon, {kHelp}},
      {"datum", afternoon, {"12-22-2026"}},
      {"date", midnight, {"01-02-1999"}},
      {"  DATE", afternoon, {"12-22-2026"}},
      {"zeit", afternoon, {"17:30:05"}},
      {"time", midnight, {"24:00:00"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("seite.htm", "<p>Hallo</p>");
    VirtualProgram program;
    program.setClock(row.clock);
    openConsole(program);
    program.typeAtPrompt(typed(row.word + "\r"));
    const auto at_wait = screenAt(program, "console.key.wait");
    program.pressAtWait(typed("\b"));
    finishDialogue(program);

    EXPECT_EQ(program.run(), kExitConverted);
    // The prompt row keeps the word exactly as typed, although case and leading blanks make no
    // difference to which row is carried out.
    Lines expected = {"", kTitle, "> " + row.word, ""};
    expected.insert(expected.end(), row.lines.begin(), row.lines.end());
    expected.insert(expected.end(), {"", kPressKey});
    EXPECT_EQ(lastRows(*at_wait, expected.size()), expected);
    EXPECT_EQ(program.passings("console.key.wait"), 1);
    // Every later row is still tested, then the jump.
    EXPECT_EQ(program.passings("console.test-shell"), 1);
    EXPECT_EQ(program.passings("console.restart"), 1);
  }
}

// A word must match as a whole: an added character, a blank inside or a foreign byte in front is
// enough to miss. There is then no key request, so no key is scripted for one.
TEST_F(TrapScenarios, AWordNoRowHoldsGoesStraightToTheRestart) {
  // The byte 0x8E is a separate string because a hex escape takes in every hex digit that follows,
  // and the d of dir is one.
  const std::vector<std::string> words = {
      "", "   ", "xyz", "kumpel!", "di r", "dir.", std::string("\x8e") + "dir"};
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("seite.htm", "<p>Hallo</p>");
    VirtualProgram program;
    openConsole(program);
    program.typeAtPrompt(typed(word + "\r"));
    const auto after = screenAt(program, "banner.blank", 3);
    finishDialogue(program);

    EXPECT_EQ(program.run(), kExitConverted);
    EXPECT_EQ(program.passings("console.key.wait"), 0);
    EXPECT_EQ(stepsAfter(program, "console.restart", 1, 1), Lines{"restart.arm-error-trap"});
    EXPECT_EQ(*after, Lines{});
  }
}

TEST_F(TrapScenarios, DirListsTheWorkingDirectory) {
  openConsole(program_);
  program_.typeAtPrompt(typed("DIR\r"));
  const auto at_wait = screenAt(program_, "console.key.wait");
  program_.pressAtWait(typed("\b"));
  finishDialogue(program_);

  EXPECT_EQ(program_.run(), kExitConverted);
  // The listing names the directory in DOS form: drive C: in front and backslashes for the slashes
  // of the path.
  std::string directory_line = "C:" + dir_.path().string();
  std::replace(directory_line.begin(), directory_line.end(), '/', '\\');
  const Lines shown = lastRows(*at_wait, 9);
  // Checked first because lastRows returns fewer rows on a short screen, and the fixed positions
  // below would then not exist.
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(Lines(shown.begin(), shown.begin() + 6),
            (Lines{"", kTitle, "> DIR", "", directory_line,
                   "        .   <DIR>         ..  <DIR> seite   .htm"}));
  // The free space differs from machine to machine, so only the form is checked: one leading blank
  // and a number that does not begin with zero.
  EXPECT_TRUE(std::regex_match(shown[6], std::regex(" [1-9][0-9]* Bytes frei"))) << shown[6];
  EXPECT_EQ(Lines(shown.begin() + 7, shown.end()), (Lines{"", kPressKey}));
  // The command is kept in lower case, although DIR was typed.
  EXPECT_EQ(program_.program().state().console_command.view(), "dir");
}

TEST_F(TrapScenarios, ShellAndDosHandTheTerminalOverAndTakeItBack) {
  // The order counts: the terminal and keyboard are given up before the interpreter starts.
  // Afterwards these two come back in reverse, and the tune queue is made new.
  const Lines kGiveUp = {"interruptSpeaker", "releaseTerminal", "stopKeyboard"};
  const Lines kTakeBack = {"startKeyboard", "retakeTerminal", "newTuneQueue"};
  for (const std::string word : {"dos", "SHELL"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    dir.write("seite.htm", "<p>Hallo</p>");
    VirtualProgram program;
    openConsole(program);
    program.typeAtPrompt(typed(word + "\r"));
    Lines at_run;
    std::vector<TrapState> states_at_run;
    // Runs while the interpreter would have the terminal, so the log copied here must end with the
    // giving up; anything taken back by then would show.
    program.programs().onRun([&] {
      at_run = program.platformLog();
      states_at_run = {program.program().traps().state(Key::kF2),
                       program.program().traps().state(Key::kF3)};
    });
    const auto at_wait = screenAt(program, "console.key.wait");
    const auto f2_at_wait = stateAt(program, Key::kF2, "console.key.wait");
    const auto f3_at_wait = stateAt(program, Key::kF3, "console.key.wait");
    program.pressAtWait(typed("\b"));
    finishDialogue(program);

    EXPECT_EQ(program.run(), kExitConverted);
    // The interpreter is started exactly once for each word.
    EXPECT_EQ(program.programs().paths().size(), 1u);
    EXPECT_EQ(at_run, kGiveUp);
    Lines all = kGiveUp;
    all.insert(all.end(), kTakeBack.begin(), kTakeBack.end());
    all.emplace_back("interruptSpeaker");  // the end silences the tune
    EXPECT_EQ(program.platformLog(), all);
    // The traps are as the interpreter found them.
    EXPECT_EQ(states_at_run, (std::vector<TrapState>{*f2_at_wait, *f3_at_wait}));
    EXPECT_EQ(lastRows(*at_wait, 8),
              (Lines{"", kTitle, "> " + word, "", kLoading, "", "", kPressKey}));
  }
}

// Whether the start fails or the queue is refused, the terminal and keyboard must be taken back
// before the error exit shows its message.
TEST_F(TrapScenarios, AFailedStartOrNoRoomForTheTuneQueueEndsInTheErrorExitWithAllBack) {
  const struct {
    const char* what;
    // Zero stands for a start that succeeds; it is passed on in both cases.
    int start_failure;
    bool queue_refused;
  } cases[] = {
      {"the interpreter cannot start", ENOENT, false},
      {"no room for the new tune queue", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualProgram program;
    program.programs().failWith(c.start_failure);
    if (c.queue_refused) program.queueMemory().refuse();
    openConsole(program);
    program.typeAtPrompt(typed("dos\r"));

    EXPECT_EQ(program.run(), kExitError);
    EXPECT_EQ(program.programs().paths().size(), 1u);
    // The log is the same for both cases: a new queue is asked for even after a failed start. The
    // last entry comes from the end of the program.
    EXPECT_EQ(program.platformLog(),
              (Lines{"interruptSpeaker", "releaseTerminal", "stopKeyboard", "startKeyboard",
                     "retakeTerminal", "newTuneQueue", "interruptSpeaker"}));
    EXPECT_EQ(lastRows(program.rows(), 3), (Lines{"> dos", kLoading, kError}));
    EXPECT_EQ(program.passings("console.key.wait"), 0);
    EXPECT_TRUE(program.released());
  }
}

// This console was opened by F2 from the dialogue, so F3 is live in it, unlike in a console opened
// from the F3 handler. The dispatch comes after Enter and displaces the assignment of the answer.
TEST_F(TrapScenarios, F3AtTheConsolePromptKeepsTheWordFromBeingCarriedOut) {
  openConsole(program_);
  program_.typeAtPrompt(script({{kF3}, typed("dos\r")}));
  finishDialogue(program_);

  EXPECT_EQ(program_.run(), kExitConverted);
  EXPECT_TRUE(program_.programs().paths().empty());
  EXPECT_EQ(program_.passings("console.test-shell"), 0);
  EXPECT_EQ(stepsAfter(program_, "console.assign-answer", 1, 4),
            consoleKeyThen("restart.arm-error-trap"));
  // The word was typed but never stored, so no later step could compare it.
  EXPECT_EQ(program_.program().state().console_command.view(), "");
  EXPECT_EQ(program_.program().traps().state(Key::kF2), TrapState::kEnabled);
}

TEST_F(TrapScenarios, EnterAtTheConsolesWaitAnswersTheNextPromptWithAnEmptyLine) {
  openConsole(program_);
  program_.typeAtPrompt(typed("kumpel\r"));
  program_.pressAtWait(kEnter);
  // No more keys: the Enter left in the buffer answers the input prompt.

  EXPECT_EQ(program_.run(), kExitError);
  // The empty line was taken as the name; it cannot be opened, so the run ends in the error exit.
  EXPECT_EQ(program_.program().state().input_name.view(), "");
  EXPECT_EQ(program_.rows(), (Lines{kBanner, kCredit, kAskInput, kInputExample, ">", kError}));
}

TEST_F(TrapScenarios, EnterAtTheConsolesWaitWithTheShortcutConvertsAgain) {
  // The name from the command line is upper-cased, and the file is written here under exactly that
  // name.
  dir_.write("SEITE.HTM", "<p>Hallo</p>");
  program_.pressAtWait({kF3});  // the farewell: restart, F2 live
  program_.pressAtWait({kF2});  // the next farewell: the console
  program_.typeAtPrompt(typed("kumpel\r"));
  program_.pressAtWait(kEnter);      // the console's wait
  program_.pressAtWait(typed(" "));  // the last farewell

  EXPECT_EQ(program_.run(" seite.htm"), kExitConverted);
  // One farewell each for the first run, the restart by F3 and the restart after the console.
  EXPECT_EQ(program_.passings("finish.wait"), 3);
  // With a name on the command line no prompt follows the console, so the Enter left in the buffer
  // finds no line to answer.
  EXPECT_EQ(program_.passings("ask-input.prompt"), 0);
  EXPECT_EQ(program_.passings("console.kumpel"), 3);
  EXPECT_EQ(dir_.read("SEITE.TXT"), "Hallo\r\n");
}

}  // namespace
}  // namespace klarwort
