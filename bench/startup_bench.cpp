// SPDX-License-Identifier: MIT
// Start-up to the banner on a pseudo-terminal, for three kinds of terminal: one that answers the
// mode requests (DECRQM) and the device attributes, as xterm does; one that answers only the
// device attributes, as konsole does; and one that answers nothing.
// Run: build/bench/startup_bench [RUNS]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_child.h"

namespace {

using bench::Answers;

const std::string kProgram = KLARWORT_PROGRAM;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  const struct {
    const char* name;
    Answers answers;
  } kinds[] = {{"answers modes and attributes", Answers::kModesAndAttributes},
               {"answers the attributes only", Answers::kAttributes},
               {"answers nothing", Answers::kNothing}};
  std::printf("start-up to the banner on a pty, median of %d runs\n", runs);
  for (const auto& kind : kinds) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
      times.push_back(bench::startupToBanner(kProgram, kind.answers));
    std::printf("  %-30s %8.3f ms\n", kind.name, bench::median(times));
  }
  return 0;
}
