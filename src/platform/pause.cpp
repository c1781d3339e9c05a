/*
 * Blocks the calling thread for 300 ms and reads no input.
 */
#include "platform/pause.h"

#include <chrono>
#include <thread>

namespace klarwort {

void pauseBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

}  // namespace klarwort
