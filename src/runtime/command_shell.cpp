// SPDX-License-Identifier: MIT
#include "runtime/command_shell.h"

#include <optional>
#include <string_view>

#include "platform/file_errors.h"

extern char** environ;

namespace klarwort {

namespace {

// The rest of the first entry that begins with `prefix`, letter case counting.
std::optional<std::string_view> entryValue(char** environment, std::string_view prefix) {
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with(prefix)) return text.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

std::string interpreterPath(char** environment) {
  // An empty COMSPEC is taken as it is: it names nothing, and the start refuses it.
  if (const auto comspec = entryValue(environment, "COMSPEC=")) return std::string(*comspec);
  if (const auto shell = entryValue(environment, "SHELL="); shell && !shell->empty()) {
    return std::string(*shell);
  }
  return "/bin/sh";
}

int runShell(ConsoleOutput& console, ShellHandOver& hand_over, ProgramStart& programs) {
  const std::string path = interpreterPath(environ);

  console.flush();
  hand_over.releaseTerminal();
  hand_over.stopKeyboard();

  const int start_failure = programs.run(path);

  hand_over.startKeyboard();
  console.resume(hand_over.retakeTerminal());

  return start_failure == 0 ? 0 : programStartErrorNumber(start_failure);
}

}  // namespace klarwort
