// SPDX-License-Identifier: MIT
#include "conversion/dialogue.h"

#include "conversion/tag_stripper.h"
#include "conversion/tune_player.h"
#include "platform/ascii.h"
#include "runtime/break_exit.h"
#include "runtime/console_output.h"
#include "runtime/cp437_literal.h"
#include "runtime/text_files.h"
#include "runtime/text_operations.h"
#include "steps/restart.h"

namespace klarwort {

namespace {

// File numbers, kept distinct so that each open, read, write and close names its own file.
constexpr int kHtmlFile = 1;
constexpr int kTextFile = 2;

constexpr auto kBanner = cp437("KLARWORT  Version 1.0");
constexpr auto kCredit = cp437("Ausgabe vom 22.12.2026, KLARWORT-Team");
constexpr auto kAskInput = cp437("Bitte eingeben, welche Datei konvertiert werden soll.");
constexpr auto kInputExample = cp437("Zum Beispiel: C:\\INTERNET\\MUSTER.HTM");
constexpr auto kPrompt = cp437("> ");
constexpr auto kReportSize = cp437("Die HTML-Datei enthält ");
constexpr auto kReportUnit = cp437(" Zeichen");
constexpr auto kReportConverting = cp437(" wird kovertiert... Bitte warten...");
constexpr auto kDone = cp437("Fertig!");
constexpr auto kAskOutput = cp437("Unter welchem Namen soll die Textdatei gespeichert werden?");
constexpr auto kOutputExample = cp437("Zum Beispiel: C:\\INTERNET\\MUSTER.TXT");
constexpr auto kFarewell = cp437("Datei konvertiert! Danke für den Gebrauch von KLARWORT");
constexpr auto kFarewellDos = cp437("Have a nice DOS...");
constexpr auto kErrorMessage = cp437("Fehler! Die Datei kann nicht erstellt oder geöffnet werden!");
constexpr auto kTune = cp437("L16 MB C D E F G A B C");
constexpr auto kPressAnyKey = cp437("Beliebige Taste zum Fortsetzen drücken");
constexpr auto kLineLf = cp437("\r\n");

TextValue text(std::string_view bytes) { return TextValue(bytes); }

/// The dialogue from the restart point to its end. Every step is preceded by a step boundary.
class Dialogue {
 public:
  explicit Dialogue(DialogueParts& parts) : p_(parts), s_(parts.state) {}

  // Loops only for Restart, whose handler falls through to the next pass. A finished conversion, a
  // run-time error and a break each end the program with their own status.
  int run() {
    for (;;) {
      try {
        restartPoint();
        converse();
        return endProgram(kExitConverted);
      } catch (const Restart&) {
        // A trap handler jumped back: the dialogue begins again at the restart point.
      } catch (const RunTimeError&) {
        // Only an error raised at the very first boundary of the first pass gets past this test to
        // the caller; the flag stays set over later restarts.
        if (!error_trap_armed_) throw;
        return errorExit();
      } catch (const BreakExit&) {
        return endProgram(kExitBreak, /*break_exit=*/true);
      }
    }
  }

 private:
  void step(const char* name) { p_.boundary(name); }
  void printLine(std::string_view line) { p_.console.printLine(line); }

  void restartPoint() {
    step("restart.arm-error-trap");
    error_trap_armed_ = true;
    // A dialogue abandoned by a trap may have left its files open; closing them here keeps the
    // next conversion from failing on a file number still in use.
    step("restart.close-files");
    p_.files.closeAll();
    step("restart.clear-screen");
    p_.console.clearScreen();
    step("restart.arm-f3");
    // Both trap steps run again on every pass, arming before enabling, so F3 has its handler by
    // the time it is enabled.
    p_.traps.armKeyTrap(Key::kF3, p_.restart_key);
    step("restart.enable-f3");
    p_.traps.enableKeyTrap(Key::kF3);
    step("banner.blank");
    printLine("");
    step("banner.title");
    printLine(kBanner.view());
    step("banner.credit");
    printLine(kCredit.view());
    step("banner.blank-after");
    printLine("");
  }

  // The data moves through the program state: input name, page text, stripped result, output name,
  // file. Each stage relies on the one before it, so the order is fixed.
  void converse() {
    step("banner.test-extension");
    // Compares the last three characters of the command line, without the dot: "PAGE.HTM" gives
    // "htm" and is taken, while "PAGE.HTML" gives "tml" and leads to the prompt.
    if (textEquals(s_.command_extension, "htm")) {
      step("banner.take-command-line");
      s_.input_name = s_.command_line;
    } else {
      askInputName();
    }
    readHtmlFile();
    report();
    step("convert.strip");
    stripTags(s_, p_.boundary);
    step("convert.blank");
    printLine("");
    step("convert.done");
    printLine(kDone.view());
    step("output.test-derive");
    // True when the name came from the command line, and also when the user typed exactly that
    // text at the prompt.
    if (textEquals(s_.command_line, s_.input_name)) {
      step("output.derive");
      // Keeps everything but the last three characters: "C:\A.HTM" has 8, so 5 are kept and the
      // result is "C:\A.TXT".
      const auto kept = toPosition(static_cast<float>(textLength(s_.input_name)) - 3.0f);
      s_.output_name = concatText(leftPart(s_.input_name, kept), text("TXT"));
    } else {
      askOutputName();
    }
    writeTextFile();
    finish();
  }

  void askInputName() {
    step("ask-input.line");
    printLine(kAskInput.view());
    step("ask-input.example");
    printLine(kInputExample.view());
    step("ask-input.prompt");
    TextValue answer = p_.prompt.promptInput(kPrompt.view());
    step("ask-input.assign");
    s_.input_name = std::move(answer);
  }

  // Joins the lines with CR LF between them and none after the last: lines "ab" and "c" give "ab",
  // CR LF, "c". An empty file leaves the text empty.
  void readHtmlFile() {
    step("read.open");
    p_.files.openForReading(s_.input_name, kHtmlFile);
    step("read.clear");
    // The state outlives a restart, so without this the new page would be appended to the text of
    // an abandoned one.
    s_.html_text = TextValue();
    bool first = true;
    for (;;) {
      step("read.test-end");
      if (p_.files.atEndOfFile(kHtmlFile)) break;
      step("read.line");
      TextValue line = p_.files.readLine(kHtmlFile);
      // CR LF between two lines keeps the page's line structure in the text file.
      if (!first) {
        step("read.append-line-end");
        s_.html_text.append(kLineLf.view());
      }
      step("read.append");
      s_.html_text.append(line);
      first = false;
    }
    step("read.close");
    p_.files.closeFile(kHtmlFile);
  }

  void report() {
    step("report.blank");
    printLine("");
    step("report.size");
    p_.console.printText(kReportSize.view());
    step("report.count");
    // Counts the joined text, inserted line ends included: lines "ab" and "c" are reported as 5.
    p_.console.printCount(textLength(s_.html_text));
    step("report.unit");
    printLine(kReportUnit.view());
    step("report.name");
    p_.console.printText(s_.input_name);
    step("report.converting");
    printLine(kReportConverting.view());
  }

  void askOutputName() {
    step("ask-output.blank");
    printLine("");
    step("ask-output.line");
    printLine(kAskOutput.view());
    step("ask-output.example");
    printLine(kOutputExample.view());
    step("ask-output.prompt");
    TextValue answer = p_.prompt.promptInput(kPrompt.view());
    step("ask-output.assign");
    s_.output_name = std::move(answer);
  }

  // Runs after both stripping passes, so a restart or an error before this point leaves the output
  // file untouched.
  void writeTextFile() {
    step("write.open");
    p_.files.openForWriting(s_.output_name, kTextFile);
    step("write.line");
    p_.files.writeLine(kTextFile, s_.result_text);
    step("write.close");
    p_.files.closeFile(kTextFile);
  }

  void finish() {
    step("finish.blank");
    printLine("");
    step("finish.tune");
    p_.tune.playTune(kTune.view());
    step("finish.farewell");
    printLine(kFarewell.view());
    step("finish.farewell-dos");
    printLine(kFarewellDos.view());
    step("finish.wait");
    p_.hook.waitForKey();
    step("finish.blank-after");
    printLine("");
    step("finish.end");
  }

  // Reached only from the handler in run. Traps are shut off first so that F3 cannot send the
  // dialogue back while the message is being shown.
  int errorExit() {
    // From now on no trap is dispatched.
    p_.traps.setErrorExitRunning(true);
    step("error.blank");
    printLine("");
    step("error.message");
    printLine(kErrorMessage.view());
    step("error.blank-after");
    printLine("");
    step("error.end");
    return endProgram(kExitError);
  }

  // The common end of all three exits. The break pause and the error message need the console and
  // the keyboard, so the release comes last.
  int endProgram(int status, bool break_exit = false) {
    p_.traps.setProgramEnding(true);
    if (break_exit) breakPause();
    int ended = status;
    try {
      p_.files.closeAll();
    } catch (const RunTimeError&) {
      // What was still buffered did not reach the disk: that is a failure, whatever came before.
      ended = kExitError;
      // The error exit has already shown this message, so it is not printed twice. A failed close
      // after a conversion or a break does print it and turns status 0 or 130 into 1.
      if (status != kExitError) {
        printLine("");
        printLine(kErrorMessage.view());
        printLine("");
      }
    }
    // The tune plays in the background and may still be sounding when the program ends.
    p_.tune.stopTune();
    p_.release.release();
    return ended;
  }

  // When both standard streams are the console: a line end and the request for a key, a brief
  // pause, the keyboard buffer emptied, one key waited for without echo, a line end.
  void breakPause() {
    if (!p_.interactive) return;
    p_.console.lineEnd();
    p_.console.writeBytes(kPressAnyKey.view());
    // Makes the request visible before the program blocks on the key.
    p_.console.flush();
    p_.clock.pauseBriefly();
    // Cleared after the pause, so keys pressed before or during it do not answer the request at
    // once.
    p_.buffer.clear();
    p_.hook.waitForKey();
    p_.console.lineEnd();
    p_.console.flush();
  }

  DialogueParts& p_;
  ProgramState& s_;
  // Set on the first pass and never cleared, so errors in later passes also reach the error exit.
  bool error_trap_armed_ = false;
};

}  // namespace

// A tail of " c:\a.htm" followed by CR becomes "C:\A.HTM". Blanks at the end are kept, so "A.HTM "
// ends in "TM " and does not count as an "htm" name.
TextValue commandLineFrom(std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;
  std::string line;
  for (std::size_t i = start; i < tail.size() && tail[i] != '\r' && tail[i] != '\0'; ++i) {
    line.push_back(upperAscii(tail[i]));
  }
  return TextValue(line);
}

// These steps run outside the dialogue's loop: what they throw goes to the caller, and a restart
// does not repeat them. A command line ending in "htm" is therefore taken again on every pass,
// without a prompt.
int runConversion(DialogueParts& parts, std::string_view command_tail) {
  parts.boundary("start.command-line");
  parts.state.command_line = commandLineFrom(command_tail);
  parts.boundary("start.command-extension");
  parts.state.command_extension = lowerCase(rightPart(parts.state.command_line, 3));
  return Dialogue(parts).run();
}

}  // namespace klarwort
