// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace klarwort {

/// The system path of components below the root, each found regardless of ASCII letter case: the
/// entry spelled exactly as given wins, then the first entry in byte order that matches when both
/// are upper-cased. A component with no entry keeps its spelling, so a new file gets the name
/// given.
std::string findRegardlessOfCase(const std::vector<std::string>& components);

}  // namespace klarwort
