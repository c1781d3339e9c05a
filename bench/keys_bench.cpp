// SPDX-License-Identifier: MIT
// What typing at the prompt costs the program on a pseudo-terminal: the write calls and bytes
// the process makes per key and per pasted piece (from /proc/PID/io: syscw and wchar, before and
// after), the bytes and separate bursts that arrive on the master, and the time to the echo.
// Run: build/bench/keys_bench [ROUNDS]
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_child.h"

namespace {

using bench::Clock;
using bench::median;
const std::string kProgram = KLARWORT_PROGRAM;
// Output that pauses this long is taken as complete.
constexpr int kQuietMs = 60;

struct Io {
  long long write_calls = 0;
  long long bytes = 0;
};

Io readIo(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  Io io;
  std::string name;
  long long value = 0;
  while (in >> name >> value) {
    if (name == "syscw:") io.write_calls = value;
    if (name == "wchar:") io.bytes = value;
  }
  return io;
}

struct Arrival {
  std::string bytes;
  int bursts = 0;  // reads that found output waiting
  double first_ms = -1;
};

// Reads what the program writes until it has been quiet for kQuietMs.
Arrival collect(int master, Clock::time_point sent) {
  Arrival got;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, kQuietMs) <= 0) return got;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return got;
    if (got.first_ms < 0) {
      got.first_ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    }
    got.bytes.append(buffer, static_cast<std::size_t>(n));
    ++got.bursts;
  }
}

struct Cost {
  Io io;
  Arrival arrival;
};

Cost type(int master, pid_t pid, const std::string& bytes) {
  const Io before = readIo(pid);
  const auto sent = Clock::now();
  if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror("write to the pty");
    std::exit(1);
  }
  Cost cost;
  cost.arrival = collect(master, sent);
  const Io after = readIo(pid);
  cost.io = {after.write_calls - before.write_calls, after.bytes - before.bytes};
  return cost;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "ESC";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void report(const char* what, const std::vector<Cost>& costs) {
  long long fewest_calls = costs.front().io.write_calls, most_calls = 0, most_bytes = 0;
  int most_bursts = 0;
  std::vector<double> echo;
  const Cost* costliest = &costs.front();
  for (const Cost& cost : costs) {
    if (cost.io.bytes > costliest->io.bytes) costliest = &cost;
    fewest_calls = std::min(fewest_calls, cost.io.write_calls);
    most_calls = std::max(most_calls, cost.io.write_calls);
    most_bytes = std::max(most_bytes, cost.io.bytes);
    most_bursts = std::max(most_bursts, cost.arrival.bursts);
    echo.push_back(cost.arrival.first_ms);
  }
  std::printf(
      "%-30s %3zu rounds: %lld to %lld write(s), at most %lld bytes, %d burst(s); echo "
      "after %.3f ms (median)\n",
      what, costs.size(), fewest_calls, most_calls, most_bytes, most_bursts, median(echo));
  std::printf("%-30s costliest: \"%s\"\n", "", printable(costliest->arrival.bytes).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const auto dir = std::filesystem::temp_directory_path() / "klarwort-keys-bench";
  std::filesystem::create_directories(dir);

  const bench::PtyChild child = bench::startOnPty(kProgram, {}, dir, {{"TERM", "xterm-256color"}});
  if (child.pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  const int master = child.master;
  // The first prompt comes behind the example line of the banner.
  // The program asks for the keyboard protocol first; the pty answers as every terminal does (as
  // one without the protocol), so that the banner does not wait for the query's time limit.
  std::string start;
  std::size_t looked_at = 0;
  while (start.find("MUSTER.HTM") == std::string::npos) {
    const Arrival more = collect(master, Clock::now());
    if (more.bytes.empty()) {
      std::fprintf(stderr, "no prompt from %s\n", kProgram.c_str());
      return 1;
    }
    start += more.bytes;
    bench::answerRequests(master, start, looked_at, bench::Answers::kAttributes);
  }

  // A character at the end of the line, one key at a time; then Ctrl+U empties the line.
  std::vector<Cost> typed;
  for (int i = 0; i < rounds; ++i)
    typed.push_back(type(master, child.pid, std::string(1, 'a' + i % 26)));
  type(master, child.pid, "\x15");
  // A pasted piece of 64 bytes in one write, on an empty line each time.
  std::vector<Cost> pasted;
  std::string piece;
  for (int i = 0; i < 64; ++i) piece += static_cast<char>('A' + i % 26);
  for (int i = 0; i < rounds; ++i) {
    pasted.push_back(type(master, child.pid, piece));
    type(master, child.pid, "\x15");
  }

  std::printf("build/klarwort on an 80x25 pseudo-terminal, raw mode, %d ms quiet ends a round\n",
              kQuietMs);
  report("a character at the line's end", typed);
  report("a 64-byte paste", pasted);

  bench::endOnPty(child);
  std::filesystem::remove_all(dir);
  return 0;
}
