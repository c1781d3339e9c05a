// Whole-process figures: `klarwort seite.htm` with no terminal against sed on the same page, its
// peak memory, and the time from start to the banner on a pseudo-terminal.
// Run: build/bench/process_bench [RUNS]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kProgram = KLARWORT_PROGRAM;

struct Run {
  double milliseconds;
  long max_rss_kib;
};

// Starts argv detached from any terminal, stdin from /dev/null, stdout to /dev/null.
Run runDetached(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const std::chrono::duration<double, std::milli> took = Clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
    std::exit(1);
  }
  return {took.count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds from the start of the program on a pty to the banner's arrival. The pty answers the
// device-attribute request as every terminal does (as one without the keyboard protocol).
double startupToBanner(const std::filesystem::path& cwd) {
  int master = -1;
  winsize size{25, 80, 0, 0};
  const auto start = Clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  bool answered = false;
  double took = -1;
  while (took < 0) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) break;
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
    if (!answered && seen.find("\x1b[c") != std::string::npos) {
      answered = write(master, "\x1b[?1;2c", 7) == 7;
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
  std::vector<double> ours, sed;
  long rss = 0;
  for (int run = 0; run < runs; ++run) {
    const Run klarwort = runDetached({kProgram, "seite.htm"}, dir);
    ours.push_back(klarwort.milliseconds);
    rss = std::max(rss, klarwort.max_rss_kib);
    sed.push_back(runDetached({"sed", "-e", "s/<[^>]*>//g", "seite.htm"}, dir).milliseconds);
  }
  std::vector<double> banner;
  for (int run = 0; run < std::min(runs, 50); ++run) banner.push_back(startupToBanner(dir));
  std::printf("page-15k.html, %d runs each, no terminal\n", runs);
  std::printf("  klarwort median %.3f ms   sed median %.3f ms   ratio %.2f\n", median(ours),
              median(sed), median(ours) / median(sed));
  std::printf("  klarwort peak RSS %ld KiB\n", rss);
  std::printf("start-up to the banner on a pty: median %.3f ms over %zu runs\n", median(banner),
              banner.size());
  std::filesystem::remove_all(dir);
  return 0;
}
