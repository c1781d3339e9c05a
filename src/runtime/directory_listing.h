// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "platform/directory_reader.h"
#include "runtime/console_output.h"

namespace klarwort {

/// The width of one entry on the listing: name 8, extension 4, marker 6.
inline constexpr int kListingFieldWidth = 18;

/// The 18 characters of one entry: the name up to its first "." (at most 8), then the rest from
/// there (at most 4), each padded with blanks, then "<DIR> " for the plain directory mark or six
/// blanks. Longer names are cut to the fields.
std::string listingField(const ListedEntry& entry);

/// Writes the listing of the working directory from the console's output position on: the
/// directory line, the entries side by side as the width allows, and the free space. Ends at the
/// start of the line below. Raises 68 when the working directory cannot be obtained, 53 when the
/// search yields no entry (the directory line stays), 57, 71 or 72 for device faults.
void listDirectory(ConsoleOutput& console);

/// The listing after its directory line, over any search. Raises 53 when it yields no entry.
void listEntries(ConsoleOutput& console, DirectorySearch& search);

}  // namespace klarwort
