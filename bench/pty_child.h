// SPDX-License-Identifier: MIT
// The program on a pseudo-terminal, for the benchmarks: started, its output read while the played
// terminal answers the requests in it, ended.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

/// What the played terminal answers: the mode requests (DECRQM) and the device attributes, as
/// xterm does; only the device attributes, as konsole does (and as every terminal does at least);
/// or nothing.
enum class Answers { kModesAndAttributes, kAttributes, kNothing };

struct PtyChild {
  pid_t pid = -1;
  int master = -1;
};

/// Starts `program` with `arguments` on a pty of 25 x 80, in `cwd` unless it is empty, with extra
/// environment entries.
inline PtyChild startOnPty(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& cwd = {},
    const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  PtyChild child;
  winsize size{25, 80, 0, 0};
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

inline void endOnPty(const PtyChild& child) {
  kill(child.pid, SIGTERM);
  waitpid(child.pid, nullptr, 0);
  close(child.master);
}

/// Answers the requests among the program's output `seen` from `looked_at` on, as `answers` says,
/// and moves `looked_at` past the complete sequences; an incomplete one at the end waits for more.
inline void answerRequests(int master, const std::string& seen, std::size_t& looked_at,
                           Answers answers) {
  auto answer = [master](const std::string& bytes) {
    return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  };
  for (std::size_t at; (at = seen.find("\x1b[", looked_at)) != std::string::npos;) {
    // A control sequence: parameter bytes, intermediate bytes, one final byte.
    std::size_t end = at + 2;
    while (end < seen.size() && seen[end] >= 0x20 && seen[end] <= 0x3F) ++end;
    if (end == seen.size()) return;
    const std::string request = seen.substr(at, end + 1 - at);
    if (answers == Answers::kModesAndAttributes && request.ends_with("$p")) {
      answer(request.substr(0, request.size() - 2) + ";2$y");
    }
    if (answers != Answers::kNothing && request == "\x1b[c") answer("\x1b[?1;2c");
    looked_at = end + 1;
  }
}

/// Reads the program's output from its pty into `seen`, answering the requests in it; false once
/// the program has gone.
class PtyReader {
 public:
  PtyReader(int master, Answers answers) : master_(master), answers_(answers) {}

  bool pump() {
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(got));
    answerRequests(master_, seen_, looked_at_, answers_);
    return true;
  }
  const std::string& seen() const { return seen_; }

 private:
  int master_;
  Answers answers_;
  std::string seen_;
  std::size_t looked_at_ = 0;
};

/// Milliseconds from the start of `program` on a pty to the banner's arrival; -1 when it does not
/// come within 5 s of the last output.
inline double startupToBanner(const std::string& program, Answers answers) {
  const auto start = Clock::now();
  const PtyChild child = startOnPty(program, {});
  PtyReader reader(child.master, answers);
  double took = -1;
  while (took < 0) {
    pollfd ready{child.master, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0 || !reader.pump()) break;
    if (reader.seen().find("Version 1.0") != std::string::npos) {
      took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  endOnPty(child);
  return took;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
