// SPDX-License-Identifier: MIT
// Start-up to the banner on a pseudo-terminal, for three kinds of terminal: one that answers the
// mode requests (DECRQM) and the device attributes, as xterm does; one that answers only the
// device attributes, as konsole does; and one that answers nothing.
// Run: build/bench/startup_bench [RUNS]
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kProgram = KLARWORT_PROGRAM;

enum class Answers { kModesAndAttributes, kAttributes, kNothing };

void answer(int master, const std::string& bytes) {
  if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror("write");
    std::exit(1);
  }
}

// Milliseconds from the start of the program to the banner's arrival.
double startupToBanner(Answers answers) {
  int master = -1;
  winsize size{25, 80, 0, 0};
  const auto start = Clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  std::size_t answered = 0;  // what of `seen` has been looked at for requests
  double took = -1;
  while (took < 0) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) break;
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t at; (at = seen.find("\x1b[", answered)) != std::string::npos;) {
      const std::size_t end = seen.find_first_of("pc", at + 2);
      if (end == std::string::npos) break;
      const std::string request = seen.substr(at, end + 1 - at);
      if (answers == Answers::kModesAndAttributes && request.ends_with("$p")) {
        answer(master, request.substr(0, request.size() - 2) + ";2$y");
      }
      if (answers != Answers::kNothing && request == "\x1b[c") answer(master, "\x1b[?1;2c");
      answered = at + 2;
    }
    if (seen.find("Version 1.0") != std::string::npos) {
      took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(master);
  return took;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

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
    for (int run = 0; run < runs; ++run) times.push_back(startupToBanner(kind.answers));
    std::printf("  %-30s %8.3f ms\n", kind.name, median(times));
  }
  return 0;
}
