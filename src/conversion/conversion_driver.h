#pragma once

#include <string_view>

#include "conversion/dialogue_parts.h"
#include "runtime/program_state.h"
#include "steps/step_boundary.h"

namespace klarwort {

class ConsoleOutput;
class TextFiles;
class TunePlayer;

/// Everything the conversion dialogue works with.
struct DialogueParts {
  ProgramState& state;
  StepBoundary& boundary;
  ConsoleOutput& console;
  ConsoleInput& input;
  TextFiles& files;
  TunePlayer& tune;
  TrapSteps& traps;
  ProgramRelease& release;
};

/// Exit statuses of the three ways the program ends.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitBreak = 130;

/// The command line as the program keeps it: leading blanks dropped, the tail up to a CR or NUL,
/// a to z made upper case.
TextValue commandLineFrom(std::string_view tail);

/// Runs the program from its start to its end and returns the exit status: the command line once,
/// then the dialogue from the restart point, as often as the function-key traps send it back there.
int runConversion(DialogueParts& parts, std::string_view command_tail);

}  // namespace klarwort
