#pragma once

namespace klarwort {

/// The brief pause of the break exit before it waits for a key, so that a key still held from the
/// Ctrl+C is not taken as the answer.
void pauseBriefly();

}  // namespace klarwort
