// SPDX-License-Identifier: MIT
// Makes the README's picture: the typical run of klarwort on an 80x25 pseudo-terminal, read back
// through libvterm and drawn as an SVG at the farewell, before the last key.
//   typical_run_picture KLARWORT OUT.svg       writes the picture
//   typical_run_picture KLARWORT --check SVG   fails when SVG is not what the run shows now
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/cp437.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace {

using klarwort::testing::PtyTerminal;
using klarwort::testing::TempDir;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kMargin = 12;

// A page of our own: a title, a paragraph and a list.
constexpr const char* kPage =
    "<html><head><title>Willkommen</title></head><body>\r\n"
    "<h1>Willkommen auf meiner Homepage!</h1>\r\n"
    "<p>Hier gibt es <b>Tips</b> und <i>Tricks</i> rund um den PC.</p>\r\n"
    "<ul><li>Programme</li><li>Spiele</li><li>Links</li></ul>\r\n"
    "</body></html>\r\n";

void expect(bool holds, const std::string& what, const PtyTerminal& term) {
  if (!holds) throw std::runtime_error("no " + what + " on the screen:\n" + term.screenText());
}

std::string xmlEscaped(char32_t c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: {
      std::string out;
      klarwort::appendUtf8(out, c);
      return out;
    }
  }
}

// Each row is one text element stretched to its cells, so the grid holds in any monospace font.
std::string svgOf(const PtyTerminal& term) {
  const int width = kColumns * kCellWidth + 2 * kMargin;
  const int height = kRows * kCellHeight + 2 * kMargin;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
      << "<title>KLARWORT on an 80x25 terminal: the typical run at its farewell</title>\n"
      << "<rect width=\"100%\" height=\"100%\" rx=\"6\" fill=\"#000000\"/>\n"
      << "<g font-family=\"'DejaVu Sans Mono', Consolas, Menlo, monospace\" font-size=\"16\" "
         "fill=\"#c0c0c0\" xml:space=\"preserve\">\n";
  for (int row = 1; row <= kRows; ++row) {
    int used = kColumns;
    while (used > 0 && term.cell(row, used) == U' ') --used;
    if (used == 0) continue;
    svg << "<text x=\"" << kMargin << "\" y=\"" << kMargin + row * kCellHeight - 5
        << "\" textLength=\"" << used * kCellWidth << "\" lengthAdjust=\"spacingAndGlyphs\">";
    for (int column = 1; column <= used; ++column) svg << xmlEscaped(term.cell(row, column));
    svg << "</text>\n";
  }
  svg << "</g>\n";
  if (term.cursorVisible()) {
    const bool block = term.cursorShape() == VTERM_PROP_CURSORSHAPE_BLOCK;
    const int cell_top = kMargin + (term.cursorRow() - 1) * kCellHeight;
    const int top = block ? cell_top : cell_top + kCellHeight - 4;
    svg << "<rect x=\"" << kMargin + (term.cursorColumn() - 1) * kCellWidth << "\" y=\"" << top
        << "\" width=\"" << kCellWidth << "\" height=\"" << (block ? kCellHeight : 3)
        << "\" fill=\"#c0c0c0\"/>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

std::string typicalRun(const std::string& program) {
  TempDir dir;
  dir.write("seite.htm", kPage);
  // The tune goes to a file device that writes nowhere: making the picture plays nothing.
  const auto environment = PtyTerminal::defaultEnvironment(
      {"ALSA_CONFIG_PATH=" KLARWORT_SOURCE_DIR "/tests/alsa-capture.conf"});
  PtyTerminal term(kRows, kColumns);
  // The run starts in its own directory, so a relative name must not depend on ours.
  term.start(std::filesystem::absolute(program).string(), {}, environment, dir.path().string());
  expect(term.waitFor([&] { return term.rowText(7) == ">"; }), "first prompt", term);
  term.send("seite.htm\r");
  expect(term.waitFor([&] { return term.rowText(16) == ">"; }), "second prompt", term);
  term.send("seite.txt\r");
  // The farewell is complete once the cursor waits below it.
  expect(term.waitFor(
             [&] { return term.rowText(19) == "Have a nice DOS..." && term.cursorRow() == 20; }),
         "farewell", term);
  const std::string picture = svgOf(term);
  term.send(" ");
  expect(term.waitForExit() && term.exitStatus() == 0, "end with status 0", term);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string usage = "usage: typical_run_picture KLARWORT (OUT.svg | --check SVG)";
    if (argc == 3) {
      const std::string picture = typicalRun(argv[1]);
      std::ofstream out(argv[2], std::ios::binary);
      out << picture;
      return out.flush() ? 0 : 1;
    }
    if (argc == 4 && std::string(argv[2]) == "--check") {
      std::ifstream in(argv[3], std::ios::binary);
      std::ostringstream stored;
      stored << in.rdbuf();
      if (stored.str() == typicalRun(argv[1])) return 0;
      std::fprintf(stderr,
                   "%s is not what the typical run shows now: make it again with "
                   "scripts/picture\n",
                   argv[3]);
      return 1;
    }
    std::fprintf(stderr, "%s\n", usage.c_str());
    return 2;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "typical_run_picture: %s\n", failure.what());
    return 1;
  }
}
