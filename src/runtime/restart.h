#pragma once

namespace klarwort {

/// The jump back to the restart point of the dialogue: thrown by a trap handler, caught only there.
/// It unwinds past whatever step was running without closing files or resetting values.
struct Restart {};

}  // namespace klarwort
