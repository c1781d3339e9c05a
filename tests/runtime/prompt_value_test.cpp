// SPDX-License-Identifier: MIT
#include "runtime/prompt_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace klarwort {
namespace {

TEST(PromptValue, TakesTheValueOrRefusesTheLine) {
  struct Case {
    std::string line;
    // No value means that the line is refused. That differs from an empty value, which is a valid
    // answer and is what a blank line gives.
    std::optional<std::string> value;
  };
  // Quotes count only at the start of the value: in a"b" they are ordinary bytes. Behind a closing
  // quote only blanks and tabs may follow.
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {"   name.htm   ", "name.htm"},
      {"\tname.htm", "name.htm"},
      {" \t \"x\"", "x"},
      {"a b  ", "a b"},
      {"ab\t", "ab\t"},  // only blanks are dropped at the end
      {"Ab", "Ab"},
      {"a,b", std::nullopt},
      {",", std::nullopt},
      {"ab,", std::nullopt},
      {"\"a,b\"", "a,b"},
      {"\"a,b", "a,b"},  // an unclosed quote takes the rest of the line
      {"\"  a  ", "  a  "},
      {"\"ab\"c", std::nullopt},
      {"\"ab\" \t ", "ab"},
      {"\"ab\" ,", std::nullopt},
      {"\"\"", ""},
      {"a\"b\"", "a\"b\""},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> value = promptValue(c.line);
    if (c.value) {
      // Ends the test at once if there is no value, because the next line dereferences it.
      ASSERT_TRUE(value.has_value()) << "line <" << c.line << ">";
      EXPECT_EQ(*value, *c.value) << "line <" << c.line << ">";
    } else {
      EXPECT_FALSE(value.has_value()) << "line <" << c.line << ">";
    }
  }
}

}  // namespace
}  // namespace klarwort
