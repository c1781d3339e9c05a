// SPDX-License-Identifier: MIT
#include "support/sample_pages.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace klarwort::testing {

// Loads sample pages byte for byte and works out the expected conversion of a page in two passes:
// the page is split into lines and rejoined with CR LF, then the tags are cut from that joined
// text. Pages outside the model end in an exception instead of a result.
std::filesystem::path samplePagesDir() { return KLARWORT_SAMPLE_PAGES_DIR; }

std::string samplePage(const std::string& name) {
  const auto path = samplePagesDir() / name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || bytes.str().empty()) {
    throw std::runtime_error("sample page " + path.string() + " cannot be read or is empty");
  }
  return bytes.str();
}

ReferenceConversion convertByReference(const std::string& page) {
  const auto refuse = [](const std::string& why) {
    throw std::invalid_argument("the reference conversion does not model " + why);
  };
  if (page.find('\0') != std::string::npos) refuse("a NUL byte");
  if (page.find('\x1a') != std::string::npos) refuse("the end-of-data byte");
  // Checking the last "<" is enough, as a ">" behind it is behind all earlier ones too. The tag
  // loop relies on this: an npos in `i` would wrap to 0 at `++i` and start over.
  const auto last_open = page.rfind('<');
  if (last_open != std::string::npos && page.find('>', last_open) == std::string::npos) {
    refuse("a tag that never closes");
  }

  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\r') {
      if (!line.empty() && line.back() == '\n') refuse("a LF followed by a CR inside a line");
      lines.push_back(line);
      line.clear();
      // Steps over the LF of a CR LF, so "a\r\nb\rc\nd" gives the lines "a", "b" and "c\nd".
      if (i + 1 < page.size() && page[i + 1] == '\n') ++i;
    } else {
      line += page[i];
    }
  }
  // A last line without a CR still counts, while a page that ends in CR gains no empty line.
  if (!line.empty()) lines.push_back(line);

  ReferenceConversion result;
  for (std::size_t i = 0; i < lines.size(); ++i) result.html_text += (i ? "\r\n" : "") + lines[i];
  for (std::size_t i = 0; i < result.html_text.size(); ++i) {
    if (result.html_text[i] == '<') {
      // Lands on the closing ">", which `++i` then passes: "a<b>c>d" becomes "acd". A tag that
      // spans lines takes its CR LF with it.
      i = result.html_text.find('>', i);
    } else if (result.html_text[i] != '>') {
      result.text_file += result.html_text[i];
    }
  }
  result.text_file += "\r\n";
  return result;
}

}  // namespace klarwort::testing
