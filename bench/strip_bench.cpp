// SPDX-License-Identifier: MIT
// Measures stripTags on the sample pages and on a 32 KB text, against a plain byte-by-byte strip
// loop of the same input in the same run. Run: build/bench/strip_bench [PAGES_DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/tag_stripper.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the store can hold for one conversion: the page, and both passes growing beside it.
std::string cutToFit(std::string page) {
  for (;;) {
    try {
      klarwort::ProgramState state;
      klarwort::StepBoundary boundary;
      state.html_text = klarwort::TextValue(
          std::string_view(page).substr(0, std::min<std::size_t>(page.size(), 32767)));
      klarwort::stripTags(state, boundary);
      return std::string(state.html_text.view());
    } catch (const klarwort::RunTimeError&) {
      page.resize(page.size() * 9 / 10);
    }
  }
}

// The plain loop the stripper is held against: the same two passes over bytes, nothing else.
std::string plainStrip(const std::string& html) {
  std::string stripped;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i++];
    if (c != '<') {
      stripped.push_back(c);
      continue;
    }
    while (i < html.size() && html[i] != '>') ++i;
    if (i == html.size()) break;
  }
  std::string result;
  for (char c : stripped) {
    if (c != '>') result.push_back(c);
  }
  return result;
}

template <typename Body>
double microseconds(Body&& body) {
  const auto start = Clock::now();
  body();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The two take turns round by round, so that a change of the machine's speed meets both alike;
// the ratio is the median of the rounds' ratios, the times the best rounds.
void measure(const std::string& name, const std::string& html) {
  klarwort::ProgramState state;
  klarwort::StepBoundary boundary;
  state.html_text = klarwort::TextValue(html);
  std::size_t sink = 0;
  double ours_best = 1e300;
  double plain_best = 1e300;
  std::vector<double> ratios;
  for (int round = 0; round < 400; ++round) {
    const double ours = microseconds([&] {
      klarwort::stripTags(state, boundary);
      sink += state.result_text.size();
    });
    const double plain = microseconds([&] { sink += plainStrip(html).size(); });
    ours_best = std::min(ours_best, ours);
    plain_best = std::min(plain_best, plain);
    ratios.push_back(ours / plain);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("%-22s %6zu bytes  stripTags %8.1f us  plain loop %8.1f us  ratio %.2f  (%zu)\n",
              name.c_str(), html.size(), ours_best, plain_best, ratios[ratios.size() / 2],
              sink % 10);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path pages = argc > 1 ? argv[1] : KLARWORT_SAMPLE_PAGES_DIR;
  std::vector<std::filesystem::path> files;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(pages, failed)) {
    if (entry.path().extension() == ".html") files.push_back(entry.path());
  }
  if (failed || files.empty()) {
    std::fprintf(stderr, "%s: no pages (%s)\n", pages.c_str(), failed.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in || bytes.str().empty()) {
      std::fprintf(stderr, "%s cannot be read or is empty\n", file.c_str());
      return 1;
    }
    measure(file.filename().string(), cutToFit(bytes.str()));
  }
  // 32 KB of markup-heavy text: the most the store lets one conversion take in.
  std::string text;
  while (text.size() < 32767) text += "<td class=\"x\">ab</td>\r\n";
  text.resize(32767);
  measure("32 KB text", cutToFit(text));
  return 0;
}
