// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace klarwort::testing {

/// The folder of the sample pages that the tests and benchmarks convert.
std::filesystem::path samplePagesDir();

/// The bytes of a sample page. Throws when the page cannot be read or holds nothing, so that a
/// missing page can never be taken for an empty one.
std::string samplePage(const std::string& name);

/// What the program makes of a page, worked out the plain way, independently of the program.
struct ReferenceConversion {
  /// The text read from the page: its lines (ended by CR or CR LF; a LF alone stays in its line)
  /// joined by CR LF.
  std::string html_text;
  /// The text file: the read text with every tag and every other ">" cut out, and CR LF behind.
  std::string text_file;
};

/// Throws for a page that holds what this reference does not model (a NUL, the end-of-data byte,
/// a LF followed by a CR inside a line, a "<" never closed), rather than judge it wrongly.
ReferenceConversion convertByReference(const std::string& page);

}  // namespace klarwort::testing
