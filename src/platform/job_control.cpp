#include "platform/job_control.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace klarwort {

namespace {

constexpr char kSignalByte = 'J';
constexpr char kQuitByte = 'Q';

// Shared with the handlers, which may run on any thread.
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_stop_asked{false};
std::atomic<unsigned> g_continues{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<unsigned>::is_always_lock_free);

void wakeThread() {
  const int fd = g_wake_fd.load();
  if (fd < 0) return;
  const char byte = kSignalByte;
  // A full pipe has a wake-up in it already; the atomics say what it is for.
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

extern "C" void onStop(int) {
  const int saved_errno = errno;
  g_stop_asked.store(true);
  wakeThread();
  errno = saved_errno;
}

extern "C" void onContinue(int) {
  const int saved_errno = errno;
  // As for the kernel's own stop: a continue cancels a stop that has not happened yet.
  g_stop_asked.store(false);
  g_continues.fetch_add(1);
  wakeThread();
  errno = saved_errno;
}

// Stops the program as SIGTSTP's default action would; returns once it is continued (at once in
// a process group that no shell could continue, where the kernel drops the stop).
void stopAsByDefault() {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &by_default, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  // To this thread: the stop has taken effect, for the whole process, before raise returns.
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace

JobControl::JobControl(StoppableTerminal& terminal) : terminal_(terminal) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  wake_read_ = pipe_fds[0];
  wake_write_ = pipe_fds[1];
  g_wake_fd = wake_write_;
  g_stop_asked = false;

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, nullptr, &previous_stop_);
  catches_stop_ = previous_stop_.sa_handler != SIG_IGN;
  if (catches_stop_) {
    action.sa_handler = &onStop;
    ::sigaction(SIGTSTP, &action, nullptr);
  }
  action.sa_handler = &onContinue;
  ::sigaction(SIGCONT, &action, &previous_continue_);
  try {
    thread_ = std::thread(&JobControl::run, this);
  } catch (...) {
    uninstall();
    throw;
  }
}

JobControl::~JobControl() {
  if (thread_.joinable()) {
    const char byte = kQuitByte;
    while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  uninstall();
}

void JobControl::uninstall() {
  if (catches_stop_) ::sigaction(SIGTSTP, &previous_stop_, nullptr);
  ::sigaction(SIGCONT, &previous_continue_, nullptr);
  g_wake_fd = -1;
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
  wake_read_ = wake_write_ = -1;
}

void JobControl::run() {
  unsigned seen_continues = g_continues.load();
  for (;;) {
    pollfd wake{wake_read_, POLLIN, 0};
    if (::poll(&wake, 1, -1) < 0) {
      if (errno == EINTR) continue;
      // No memory to wait with: stops and continues go unanswered from now on, rather than the
      // program ending.
      return;
    }
    char bytes[64];
    ssize_t length;
    bool quit = false;
    while ((length = ::read(wake_read_, bytes, sizeof bytes)) > 0) {
      for (ssize_t i = 0; i < length; ++i) quit = quit || bytes[i] == kQuitByte;
    }
    if (quit) return;
    if (g_stop_asked.exchange(false)) {
      const unsigned before = g_continues.load();
      terminal_.stopWith(&stopAsByDefault);
      // The one continue that ended this stop needs nothing more; any after it does. (Its handler
      // may run only after this look; the terminal is then taken once more, which changes
      // nothing.)
      if (g_continues.load() != before) seen_continues = before + 1;
    }
    const unsigned continues = g_continues.load();
    if (continues != seen_continues) {
      seen_continues = continues;
      terminal_.continued();
    }
  }
}

}  // namespace klarwort
