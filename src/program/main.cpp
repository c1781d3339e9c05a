// SPDX-License-Identifier: MIT
// KLARWORT: turns an HTML page into a plain text file through a German dialogue.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/cp437.h"
#include "program/information_request.h"
#include "program/klarwort_program.h"
#include "program/terminal_platform.h"

namespace {

// The command-line tail as the PC handed it over: the arguments joined by single blanks behind one
// leading blank, in code page 437.
std::string commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail += ' ';
    tail += argv[i];
  }
  return klarwort::utf8ToCp437(tail, '?');
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the platform exists: the terminal is not touched at all.
  if (const auto text = klarwort::informationRequest(argc, argv)) {
    const bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
    return std::fflush(stdout) == 0 && written ? 0 : 1;
  }
  klarwort::TerminalPlatform platform;
  klarwort::KlarwortProgram program(platform.parts());
  try {
    platform.startKeyboard(program.keyboardHook());
    return program.run(commandTail(argc, argv));
  } catch (const std::exception& failure) {
    // Only a failure before the dialogue (no thread for the keyboard) or a fault of the program
    // itself gets here: every run-time error of the dialogue has its message.
    platform.parts().release.release();
    std::fprintf(stderr, "klarwort: %s\n", failure.what());
    return 1;
  }
}
