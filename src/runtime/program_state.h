#pragma once

#include "runtime/text_value.h"

namespace klarwort {

/// The program-wide values, empty at the start and living for the whole run.
struct ProgramState {
  TextValue commandLine;
  TextValue commandExtension;
  TextValue inputName;
  TextValue htmlText;
  TextValue strippedText;
  TextValue resultText;
  TextValue outputName;
  TextValue consoleCommand;
  /// The console's typed line before lowerCase; nothing else reads it.
  TextValue consoleAnswer;
};

}  // namespace klarwort
