// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "support/key_script.h"
#include "support/mirrored_run.h"

namespace klarwort::testing {

/// A line typed at a prompt, byte by byte.
inline UserStep atPrompt(const std::string& line) {
  return {UserStep::At::kPrompt, line, typed(line)};
}
/// Keys typed at a key wait.
inline UserStep atKeyWait(const std::string& bytes) {
  return {UserStep::At::kKeyWait, bytes, typed(bytes)};
}
/// F3 or F2 as xterm sends it, and then `then` typed.
inline UserStep functionKey(Key key, UserStep::At at, const std::string& then = "") {
  UserStep step{at, (key == Key::kF3 ? "\x1bOR" : "\x1bOQ") + then, {namedKey(key)}};
  for (const KeyEvent& typed_key : typed(then)) step.keys.push_back(typed_key);
  return step;
}

/// From the first prompt into the command console's prompt: a letter (so the restart shows), F3
/// and Enter restart with F2 live, F2 and Enter open the console.
inline std::vector<UserStep> intoTheConsole() {
  return {atPrompt("x"), functionKey(Key::kF3, UserStep::At::kPrompt, "\r"),
          functionKey(Key::kF2, UserStep::At::kPrompt, "\r")};
}

/// Both names typed, and a key at the farewell.
inline std::vector<UserStep> bothNames() {
  return {atPrompt("seite.htm\r"), atPrompt("text.txt\r"), atKeyWait(" ")};
}

inline std::vector<UserStep> operator+(std::vector<UserStep> a, const std::vector<UserStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace klarwort::testing
