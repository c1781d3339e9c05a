// SPDX-License-Identifier: MIT
#pragma once

#include "runtime/program_state.h"
#include "steps/step_boundary.h"

namespace klarwort {

/// Turns `html_text` into plain text in two passes: pass 1 copies it into `stripped_text` without
/// each "<" and the bytes up to the next ">", pass 2 copies that into `result_text` without any
/// ">". Every step is preceded by a step boundary. Raises 5 or 14 from the appends.
void stripTags(ProgramState& state, StepBoundary& boundary);

}  // namespace klarwort
