// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace klarwort {

/// The two command lines that ask about the program instead of running it: exactly `--help` or
/// exactly `--version`, nothing before or after. No HTML name can be either, so every other
/// command line still reaches the dialogue. Returns the text to write to standard output, or
/// nothing for a command line that runs the program.
std::optional<std::string_view> informationRequest(int argc, const char* const* argv);

}  // namespace klarwort
