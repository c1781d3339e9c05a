// SPDX-License-Identifier: MIT
#include "runtime/key_input.h"

#include <array>

#include "platform/run_time_error.h"

namespace klarwort {

// False comes back only when the keyboard is gone with neither key nor note, so a break noted
// before the hang-up still ends the wait normally.
void KeyboardInput::awaitKey() {
  if (!buffer_.waitForKeyOr(break_note_, redraw_)) throw RunTimeError(error::kPastEnd);
}

std::vector<KeyEvent> ByteStreamInput::takeWaiting(std::size_t max) {
  std::vector<KeyEvent> keys;
  while (keys.size() < max && !waiting_.empty()) {
    KeyEvent key;
    key.key = Key::kCharacter;
    key.byte = waiting_.front();
    keys.push_back(key);
    waiting_.pop_front();
  }
  return keys;
}

// Each push goes to the front, so the keys are walked backwards: for A, B it pushes B, then A, and
// A is read first again.
void ByteStreamInput::putBack(std::span<const KeyEvent> keys) {
  // Every key of this input came from a byte.
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) waiting_.push_front(*key->byte);
}

void ByteStreamInput::awaitKey() {
  // Bytes left from an earlier read must be used up before the end of input can be raised.
  if (!waiting_.empty()) return;
  std::array<char, 4096> piece;
  const std::size_t got = source_.readSome(piece);
  if (got == 0) throw RunTimeError(error::kPastEnd);
  waiting_.insert(waiting_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
}

}  // namespace klarwort
