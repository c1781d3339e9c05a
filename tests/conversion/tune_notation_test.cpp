// SPDX-License-Identifier: MIT
#include "conversion/tune_notation.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/raised_by.h"

namespace klarwort {
namespace {

// Checks readTune as a plain function from a tune string to a flat list of speaker entries.
// Accepted spellings are compared entry by entry with lists that notes() builds from these
// divisors, refused ones only by the error number they raise.
constexpr std::int32_t kC = 1139, kD = 1015, kE = 904, kF = 854, kG = 760, kA = 677, kB = 603;

/// Each note's tone and silence.
std::vector<SpeakerEntry> notes(std::initializer_list<std::int32_t> divisors) {
  std::vector<SpeakerEntry> all;
  for (std::int32_t divisor : divisors) {
    all.push_back({64, divisor});
    // The silence follows the last note too, so C D gives {64, 1139}, {9, 0}, {64, 1015}, {9, 0}.
    all.push_back({9, 0});
  }
  return all;
}

TEST(TuneNotation, ReadsTunes) {
  struct Row {
    std::string tune;
    std::vector<SpeakerEntry> entries;
  };
  // Case, spacing and the order of L16 and MB make no difference, and a tune without notes gives
  // an empty list.
  const std::vector<Row> rows = {
      {"L16 MB C D E F G A B C", notes({kC, kD, kE, kF, kG, kA, kB, kC})},
      {"l16 mb c d e f g a b", notes({kC, kD, kE, kF, kG, kA, kB})},
      {"L16MBCD", notes({kC, kD})},
      {"  L 16  M B   e  ", notes({kE})},
      {"MB L16 a B", notes({kA, kB})},
      {"", {}},
      {"L16 MB", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(readTune(row.tune), row.entries) << row.tune;
}

TEST(TuneNotation, RefusesWhatTheCompletionTuneDoesNotUse) {
  const std::vector<std::string> refused = {
      "L16 MB H",    "L8 MB C",       "L160 MB C",  "L MB C",    "L16 C",       "MB C",
      "L16 MF C",    "L16 MN C",      "L16 MB C#",  "L16 MB C+", "L16 MB C.",   "L16 MB C8",
      "L16 MB O4 C", "L16 MB T120 C", "L16 MB P16", "L16 MB >C", "L16 MB C\tD", "L1 6 MB C",
  };
  // A space may stand before the 16 but not inside it, and a tab is no space.
  for (const std::string& tune : refused) {
    EXPECT_EQ(testing::raisedBy([&] { readTune(tune); }), error::kBadArgument) << tune;
  }
}

}  // namespace
}  // namespace klarwort
