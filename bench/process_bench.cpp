// SPDX-License-Identifier: MIT
// Whole-process figures: `klarwort seite.htm` with no terminal against sed on the same page (with
// and without the text file of a run before), the peak memory of each, the time from start to the
// banner on a pseudo-terminal, and how soon the first tone follows the tune step there (recorded
// through ALSA's file device). Run: build/bench/process_bench [RUNS]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pty_child.h"

extern char** environ;

namespace {

using bench::Clock;
using bench::median;
const std::string kProgram = KLARWORT_PROGRAM;

std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

void checkExit(const std::string& name, int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", name.c_str(), status);
    std::exit(1);
  }
}

// Milliseconds of one run of argv detached from any terminal, stdin and stdout /dev/null, started
// as a shell starts a command (spawned, so that no copy of this process is timed with it).
double timeDetached(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> argv = argvOf(args);
  const auto start = Clock::now();
  pid_t child = -1;
  const int failed = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  int status = 0;
  if (failed == 0) waitpid(child, &status, 0);
  const std::chrono::duration<double, std::milli> took = Clock::now() - start;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  checkExit(args[0], failed == 0 ? status : -1);
  return took.count();
}

// The peak resident memory of the program itself (its VmHWM just before it ends), run as
// timeDetached runs it. The kernel's own account of a child also holds whatever the process had
// before its exec, so the program is held at its exit and read there.
long peakKib(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  const pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    setsid();
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    std::vector<char*> argv = argvOf(args);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);  // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  long peak = -1;
  for (;;) {
    waitpid(child, &status, 0);
    if (!WIFSTOPPED(status)) break;
    int signal = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream in("/proc/" + std::to_string(child) + "/status");
      for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:")) peak = std::atol(line.c_str() + 6);
      }
    } else {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, child, nullptr, signal);
  }
  checkExit(args[0], status);
  return peak;
}

// Milliseconds from the tune step (the farewell that follows it reaching the terminal) to the
// first sample of the tune in the capture file; negative when the sample came first.
double tuneStepToFirstTone(const std::filesystem::path& cwd) {
  const std::filesystem::path wav = cwd / "tune.wav";
  std::filesystem::remove(wav);
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  inotify_add_watch(watch, cwd.c_str(), IN_MODIFY | IN_CREATE);
  const bench::PtyChild child = bench::startOnPty(
      kProgram, {"ton.htm"}, cwd,
      {{"ALSA_CONFIG_PATH", KLARWORT_ALSA_CAPTURE_CONF}, {"AUDIO_CAPTURE_WAV", wav}});
  bench::PtyReader reader(child.master, bench::Answers::kAttributes);
  std::optional<Clock::time_point> farewell;
  std::optional<Clock::time_point> tone;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while ((!farewell || !tone) && Clock::now() < deadline) {
    pollfd ready[2] = {{child.master, POLLIN, 0}, {watch, POLLIN, 0}};
    if (poll(ready, 2, 1000) <= 0) break;
    if ((ready[0].revents & POLLIN) != 0) {
      if (!reader.pump()) break;
      if (!farewell && reader.seen().find("Have a nice DOS") != std::string::npos) {
        farewell = Clock::now();
      }
    }
    if ((ready[1].revents & POLLIN) != 0) {
      char events[4096];
      while (read(watch, events, sizeof events) > 0) {
      }
      struct stat info {};
      if (!tone && stat(wav.c_str(), &info) == 0 && info.st_size > 44) tone = Clock::now();
    }
  }
  bench::endOnPty(child);
  close(watch);
  if (!farewell || !tone) return 1e9;
  return std::chrono::duration<double, std::milli>(*tone - *farewell).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const auto dir = std::filesystem::temp_directory_path() / "klarwort-process-bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path page = KLARWORT_SAMPLE_PAGES_DIR "/page-15k.html";
  std::error_code failed;
  std::filesystem::copy_file(page, dir / "seite.htm",
                             std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) {
    std::fprintf(stderr, "%s: %s\n", page.c_str(), failed.message().c_str());
    return 1;
  }
  std::ofstream(dir / "ton.htm") << "<p>Hallo</p>\r\n";

  // Taking turns, so that a change of the machine's speed meets both alike. First with the text
  // file of the run before in place, which the conversion cuts to length 0 and writes anew, then
  // with none, which it creates.
  const std::vector<std::string> klarwort = {kProgram, "seite.htm"};
  const std::vector<std::string> sed = {"sed", "-e", "s/<[^>]*>//g", "seite.htm"};
  struct Timing {
    std::vector<double> ours, theirs, ratios;
  };
  Timing replacing;
  Timing creating;
  for (Timing* timing : {&replacing, &creating}) {
    for (int run = 0; run < runs; ++run) {
      if (timing == &creating) std::filesystem::remove(dir / "SEITE.TXT");
      timing->ours.push_back(timeDetached(klarwort, dir));
      timing->theirs.push_back(timeDetached(sed, dir));
      timing->ratios.push_back(timing->ours.back() / timing->theirs.back());
    }
  }
  // The peak differs from run to run with where the libraries land against the kernel's
  // read-around windows: the median and the highest of 20 runs.
  std::vector<double> our_peaks;
  std::vector<double> their_peaks;
  for (int run = 0; run < 20; ++run) {
    our_peaks.push_back(static_cast<double>(peakKib(klarwort, dir)));
    their_peaks.push_back(static_cast<double>(peakKib(sed, dir)));
  }
  std::vector<double> banner;
  std::vector<double> tone;
  for (int run = 0; run < std::min(runs, 50); ++run) {
    banner.push_back(bench::startupToBanner(kProgram, bench::Answers::kAttributes));
    tone.push_back(tuneStepToFirstTone(dir));
  }
  std::printf("page-15k.html, %d runs each, no terminal\n", runs);
  for (const auto& [name, timing] :
       {std::pair{"SEITE.TXT there", &replacing}, std::pair{"no SEITE.TXT   ", &creating}}) {
    std::printf("  %s  klarwort median %.3f ms   sed median %.3f ms   median ratio %.2f\n", name,
                median(timing->ours), median(timing->theirs), median(timing->ratios));
  }
  std::printf("  peak RSS, median (highest): klarwort %.0f (%.0f) KiB   sed %.0f (%.0f) KiB\n",
              median(our_peaks), *std::max_element(our_peaks.begin(), our_peaks.end()),
              median(their_peaks), *std::max_element(their_peaks.begin(), their_peaks.end()));
  std::printf(
      "on a pty, median over %zu runs: start-up to the banner %.3f ms, tune step to the "
      "first tone %.3f ms (worst %.3f)\n",
      banner.size(), median(banner), median(tone), *std::max_element(tone.begin(), tone.end()));
  std::filesystem::remove_all(dir);
  return 0;
}
