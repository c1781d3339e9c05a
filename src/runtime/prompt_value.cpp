// SPDX-License-Identifier: MIT
#include "runtime/prompt_value.h"

namespace klarwort {
namespace {

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string_view> promptValue(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && isBlankOrTab(line[start])) ++start;
  std::string_view rest = line.substr(start);

  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    const std::size_t close = rest.find('"');
    if (close == std::string_view::npos) return rest;
    for (char c : rest.substr(close + 1)) {
      if (!isBlankOrTab(c)) return std::nullopt;
    }
    return rest.substr(0, close);
  }

  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  // Only blanks are dropped at the end; a trailing tab belongs to the value.
  const std::size_t last = rest.find_last_not_of(' ');
  return last == std::string_view::npos ? rest.substr(0, 0) : rest.substr(0, last + 1);
}

}  // namespace klarwort
