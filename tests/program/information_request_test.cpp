// SPDX-License-Identifier: MIT
#include "program/information_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace klarwort {
namespace {

// Puts the program name in front, as main receives it, so an empty list gives a count of 1. The
// vector is taken by value, so the caller's list is unchanged.
std::optional<std::string_view> requestFor(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "klarwort");
  return informationRequest(static_cast<int>(arguments.size()), arguments.data());
}

// The request must be the single argument and match exactly: other case, a trailing blank, a
// shortened form or a second argument yields no text, and the program then runs normally.
TEST(InformationRequest, OnlyTheWholeCommandLineAsksAboutTheProgram) {
  EXPECT_EQ(requestFor({"--version"}), "KLARWORT 1.0\n");
  const auto usage = requestFor({"--help"});
  ASSERT_TRUE(usage);
  EXPECT_TRUE(usage->starts_with("Aufruf: klarwort [SEITE.HTM]\n"));
  for (const auto& arguments : std::vector<std::vector<const char*>>{{},
                                                                     {"seite.htm"},
                                                                     {"--help", "seite.htm"},
                                                                     {"seite.htm", "--version"},
                                                                     {"--help", "--version"},
                                                                     {"--HELP"},
                                                                     {"--help "},
                                                                     {"-h"},
                                                                     {"--versio"},
                                                                     {""}}) {
    EXPECT_FALSE(requestFor(arguments)) << ::testing::PrintToString(arguments);
  }
}

TEST(InformationRequest, TheUsageIsPlainAsciiLinesThatFitAnyTerminal) {
  const auto usage = requestFor({"--help"});
  ASSERT_TRUE(usage);
  std::size_t column = 0;
  for (const char byte : *usage) {
    // A byte above 0x7F fails whether char is signed or not: it is either negative, and so below
    // 0x20, or too large.
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << static_cast<int>(byte);
    // Counts the characters since the last line end, so a line of 79 passes and one of 80 fails.
    column = byte == '\n' ? 0 : column + 1;
    EXPECT_LE(column, 79u);
  }
  EXPECT_TRUE(usage->ends_with("\n"));
}

}  // namespace
}  // namespace klarwort
