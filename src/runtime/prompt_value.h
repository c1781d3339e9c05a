// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace klarwort {

/// The value a prompt line gives: leading blanks and tabs skipped; a double-quoted value (to the
/// next quote or the end of the line, after which only blanks and tabs may follow); otherwise the
/// bytes up to the end of the line without its trailing blanks. None when the line is refused: a
/// comma in an unquoted value, or anything but blanks and tabs after the closing quote.
std::optional<std::string_view> promptValue(std::string_view line);

}  // namespace klarwort
