// SPDX-License-Identifier: MIT
#pragma once

#include "runtime/text_value.h"

namespace klarwort {

/// The program-wide values, empty at the start and living for the whole run.
struct ProgramState {
  TextValue command_line;
  TextValue command_extension;
  TextValue input_name;
  TextValue html_text;
  TextValue stripped_text;
  TextValue result_text;
  TextValue output_name;
  TextValue console_command;
  /// The console's typed line before lowerCase; nothing else reads it.
  TextValue console_answer;
};

}  // namespace klarwort
