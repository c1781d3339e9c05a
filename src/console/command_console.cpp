// SPDX-License-Identifier: MIT
#include "console/command_console.h"

#include "console/date_time_text.h"
#include "runtime/console_output.h"
#include "runtime/cp437_literal.h"
#include "runtime/text_operations.h"
#include "steps/restart.h"

namespace klarwort {

namespace {

constexpr auto kTitle = cp437("Internes Kommando:");
constexpr auto kPrompt = cp437("> ");
constexpr auto kKumpel1 = cp437("Hey Kumpel, danke für die tollen Tips!");
constexpr auto kKumpel2 = cp437("Ich kann eben doch nicht richtig programmieren ;-)");
constexpr auto kHelp = cp437("Lesen Sie bitte die Datei KLARWORT.DOC um Hilfe zu erhalten!");
constexpr auto kLoading = cp437("DOS wird geladen....");
constexpr auto kPressKey = cp437("Bitte Taste drücken (NICHT RETURN)...");

// Keeps only a reference to the parts, so they must outlive the call. The answer and the command
// word live in the program state, not here.
class Console {
 public:
  explicit Console(CommandConsoleParts& parts) : p_(parts) {}

  // Leaves only by an exception: Restart at the end, or whatever a prompt, wait or command throws
  // on the way. A word that matches no row, an empty one included, goes straight to the restart.
  [[noreturn]] void run() {
    step("console.blank");
    printLine("");
    step("console.title");
    printLine(kTitle.view());
    step("console.prompt");
    // Held in a local until its own assign step, so a prompt that throws leaves the previous
    // answer in the state.
    TextValue answer = p_.prompt.promptInput(kPrompt.view());
    step("console.assign-answer");
    p_.state.console_answer = std::move(answer);
    step("console.assign-command");
    // Read back from the state because the local was moved from. Lower case here lets "DIR" or
    // "Hilfe" match the lower-case words below.
    p_.state.console_command = lowerCase(p_.state.console_answer);
    // Every row is tested, in order, even after one has matched.
    step("console.test-kumpel");
    if (is("kumpel")) {
      lines("console.kumpel", {"", kKumpel1.view(), kKumpel2.view()});
      pressKey();
    }
    step("console.test-help");
    if (is("help") || is("hilfe")) {
      lines("console.help", {"", kHelp.view()});
      pressKey();
    }
    step("console.test-dir");
    if (is("dir")) {
      lines("console.dir", {""});
      step("console.dir.list");
      p_.list_directory();
      pressKey();
    }
    step("console.test-date");
    if (is("date") || is("datum")) {
      lines("console.date", {""});
      step("console.date.text");
      p_.console.printLine(dateText(p_.clock.now()));
      pressKey();
    }
    step("console.test-time");
    if (is("time") || is("zeit")) {
      lines("console.time", {""});
      step("console.time.text");
      // The clock is read after the boundary, so the text shows the moment of printing, not the
      // moment the command was typed.
      p_.console.printLine(timeText(p_.clock.now()));
      pressKey();
    }
    step("console.test-shell");
    if (is("shell") || is("dos")) {
      lines("console.shell", {"", kLoading.view(), ""});
      step("console.shell.run");
      p_.run_shell();
      pressKey();
    }
    step("console.restart");
    throw Restart{};
  }

 private:
  void step(const char* name) { p_.boundary(name); }
  void printLine(std::string_view line) { p_.console.printLine(line); }
  bool is(std::string_view word) { return textEquals(p_.state.console_command, word); }

  // Passes the boundary once per line under the same name: three texts give three steps called
  // "console.kumpel". An empty text prints a blank line.
  void lines(const char* name, std::initializer_list<std::string_view> texts) {
    for (const std::string_view line : texts) {
      step(name);
      printLine(line);
    }
  }

  // Every row ends alike; the key stays in the buffer, hence "NICHT RETURN".
  void pressKey() {
    step("console.key.blank");
    printLine("");
    step("console.key.request");
    printLine(kPressKey.view());
    step("console.key.wait");
    p_.hook.waitForKey();
  }

  CommandConsoleParts& p_;
};

}  // namespace

void commandConsole(CommandConsoleParts& parts) { Console(parts).run(); }

}  // namespace klarwort
