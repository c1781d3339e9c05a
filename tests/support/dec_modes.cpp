// SPDX-License-Identifier: MIT
#include "support/dec_modes.h"

#include <algorithm>
#include <vector>

namespace klarwort::testing {

// Tracks DEC private modes by running a small state machine over the bytes a program writes. Bytes
// of a CSI sequence collect in sequence_ until a final byte hands them to finish, which updates
// modes_ or appends an answer. The state and the collected bytes live in the object, so a sequence
// split between two calls carries on in the second.
std::string DecModes::follow(std::string_view bytes) {
  std::string answers;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kGround:
        if (b == 0x1B) state_ = State::kEscape;
        break;
      case State::kEscape:
        state_ = b == '[' ? State::kSequence : State::kGround;
        sequence_.clear();
        break;
      case State::kSequence:
        if (b >= 0x20 && b <= 0x3F) {
          sequence_ += c;
        } else {
          if (b >= 0x40 && b <= 0x7E) finish(c, answers);
          state_ = b == 0x1B ? State::kEscape : State::kGround;  // CAN and the rest cancel it
        }
        break;
    }
  }
  return answers;
}

std::optional<bool> DecModes::mode(int number) const {
  const auto found = modes_.find(number);
  if (found == modes_.end()) return std::nullopt;
  return found->second;
}

void DecModes::finish(char final, std::string& answers) {
  if (sequence_.empty() || sequence_.front() != '?') return;
  std::string body = sequence_.substr(1);
  // For `?7$p` the body is `7$`; popping the `$` leaves `7`, a single number to answer for.
  const bool request = !body.empty() && body.back() == '$';
  if (request) body.pop_back();
  if (body.find_first_not_of("0123456789;") != std::string::npos) return;
  std::vector<int> numbers;
  std::size_t start = 0;
  while (start <= body.size()) {
    // After the last `;` find gives npos, which min cuts to the body's size; start then passes it
    // and the loop ends. Empty fields are skipped: `7;;25` yields 7 and 25.
    const std::size_t end = std::min(body.find(';', start), body.size());
    if (end > start) numbers.push_back(std::stoi(body.substr(start, end - start)));
    start = end + 1;
  }
  if (request && final == 'p' && numbers.size() == 1) {
    if (!answers_) return;
    const std::optional<bool> value = mode(numbers.front());
    const int state = !value ? 0 : (*value ? 1 : 2);
    answers += "\x1b[?" + std::to_string(numbers.front()) + ";" + std::to_string(state) + "$y";
  } else if (!request && (final == 'h' || final == 'l')) {
    // A mode not held before is added here, so later requests for it get 1 or 2 instead of 0.
    for (const int number : numbers) modes_[number] = final == 'h';
  }
}

}  // namespace klarwort::testing
