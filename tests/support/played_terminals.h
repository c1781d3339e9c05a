// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace klarwort::testing {

/// The DEC private modes the program changes and gives back.
constexpr int kAutowrap = 7;
constexpr int kMetaSendsEscape = 1036;
constexpr int kCursorShown = 25;

/// A terminal played through DecModes: the modes it holds, and whether it answers DECRQM.
struct PlayedTerminal {
  const char* name;
  std::map<int, bool> modes;
  bool answers;
  // What the program holds while it runs: autowrap is always off; Alt sends Esc where the
  // terminal said it did not, and is left alone where it cannot say.
  bool meta_while_running;
};

inline void PrintTo(const PlayedTerminal& terminal, std::ostream* out) { *out << terminal.name; }

/// Terminals that answer "set", "reset", and nothing. The cursor is shown in all three: the
/// program never hides it.
inline const PlayedTerminal kPlayedTerminals[] = {
    {"answers set",
     {{kAutowrap, true}, {kMetaSendsEscape, true}, {kCursorShown, true}},
     true,
     true},
    {"answers reset",
     {{kAutowrap, false}, {kMetaSendsEscape, false}, {kCursorShown, true}},
     true,
     true},
    // Autowrap on, as everywhere: the program switches it off and on again without asking.
    {"does not answer",
     {{kAutowrap, true}, {kMetaSendsEscape, false}, {kCursorShown, true}},
     false,
     false},
};

/// The test name for a played terminal: its name with underscores for blanks.
inline std::string playedTerminalName(const ::testing::TestParamInfo<PlayedTerminal>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
}

}  // namespace klarwort::testing
