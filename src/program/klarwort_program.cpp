#include "program/klarwort_program.h"

#include "console/command_console.h"
#include "runtime/command_shell.h"
#include "runtime/cp437_literal.h"
#include "runtime/directory_listing.h"
#include "steps/restart.h"

namespace klarwort {

namespace {
constexpr auto kPressAnyKey = cp437("Beliebige Taste zum Fortsetzen drücken");
}  // namespace

KlarwortProgram::KlarwortProgram(ProgramPlatform& platform)
    : platform_(platform),
      traps_(boundary_),
      hook_(platform.buffer, platform.breakNote, traps_, platform.keyboard),
      prompt_(platform.console, platform.keys, platform.buffer, platform.breakNote, traps_,
              platform.echo) {}

int KlarwortProgram::run(std::string_view command_tail) {
  DialogueParts parts{state_, boundary_, platform_.console, *this, files_, platform_.tune,
                      *this,  *this};
  return runConversion(parts, command_tail);
}

TextValue KlarwortProgram::promptInput(std::string_view prompt) {
  return prompt_.promptInput(prompt);
}

void KlarwortProgram::waitForKey() { platform_.keyWait.waitForKey(hook_); }

void KlarwortProgram::armRestartKey() {
  traps_.armKeyTrap(Key::kF3,
                    [this] { armConsoleKey(traps_, boundary_, [this] { openCommandConsole(); }); });
}

void KlarwortProgram::enableRestartKey() { traps_.enableKeyTrap(Key::kF3); }
void KlarwortProgram::errorExitBegins() { traps_.setErrorExitRunning(true); }
void KlarwortProgram::endBegins() { traps_.setProgramEnding(true); }

void KlarwortProgram::openCommandConsole() {
  CommandConsoleParts parts{
      state_,
      boundary_,
      platform_.console,
      *this,
      platform_.clock,
      [this] { listDirectory(platform_.console); },
      [this] { runShell(platform_.console, platform_.handOver, platform_.programs); }};
  commandConsole(parts);
}

void KlarwortProgram::breakPause() {
  if (!platform_.interactive) return;
  ConsoleOutput& console = platform_.console;
  console.lineEnd();
  console.writeBytes(kPressAnyKey.view());
  console.flush();
  platform_.keyWait.pauseBriefly();
  platform_.buffer.clear();
  platform_.keyWait.waitForKey(hook_);
  console.lineEnd();
  console.flush();
}

void KlarwortProgram::release() { platform_.release.release(); }

}  // namespace klarwort
