// SPDX-License-Identifier: MIT
#include "platform/job_control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "platform/descriptor_io.h"

namespace klarwort {

namespace {

// Stops the program as SIGTSTP's default action would; returns once it is continued (at once in
// a process group that no shell could continue, where the kernel drops the stop). SIGTSTP is
// held back on every thread and has its default action: let through on this one, it stops.
void stopAsByDefault() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // To this thread, and let through: the stop has taken effect, for the whole process, before
  // the mask is set. The continue drops any other stop waiting meanwhile.
  ::raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // The continue that ended the stop (queued before the stop ends) needs nothing more. Taken at
  // once: a stop that comes before this drops it, and the continue after that one is then taken
  // as one of its own.
  sigset_t next;
  sigemptyset(&next);
  sigaddset(&next, SIGCONT);
  const timespec no_wait{};
  ::sigtimedwait(&next, nullptr, &no_wait);
}

}  // namespace

JobControl::JobControl(StoppableTerminal& terminal) : terminal_(terminal) {
  struct sigaction stop_action {};
  ::sigaction(SIGTSTP, nullptr, &stop_action);
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGCONT);
  // A SIGTSTP that the program was started with ignored stays ignored.
  if (stop_action.sa_handler != SIG_IGN) sigaddset(&signals_, SIGTSTP);
  // Held back on this thread, and so on every thread started from now on, and read in the order
  // the kernel keeps them: a continue drops a stop not yet taken, a stop a continue not yet taken.
  pthread_sigmask(SIG_BLOCK, &signals_, &previous_mask_);
  signal_fd_ = ::signalfd(-1, &signals_, SFD_CLOEXEC | SFD_NONBLOCK);
  int pipe_fds[2] = {-1, -1};
  if (signal_fd_ < 0 || ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    const int failure = errno;
    uninstall();
    throw std::system_error(failure, std::generic_category(), "job control");
  }
  quit_read_ = pipe_fds[0];
  quit_write_ = pipe_fds[1];
  try {
    thread_ = std::thread(&JobControl::run, this);
  } catch (...) {
    uninstall();
    throw;
  }
}

JobControl::~JobControl() {
  if (thread_.joinable()) {
    const char byte = 'Q';
    writeAll(quit_write_, &byte, 1);
    thread_.join();
  }
  uninstall();
}

void JobControl::uninstall() {
  // Those of this thread only: the others end with the program.
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  for (int* fd : {&signal_fd_, &quit_read_, &quit_write_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

bool JobControl::takeSignal(int& signal) {
  signalfd_siginfo info{};
  const ssize_t length = ::read(signal_fd_, &info, sizeof info);
  if (length != static_cast<ssize_t>(sizeof info)) return false;
  signal = static_cast<int>(info.ssi_signo);
  return true;
}

void JobControl::run() {
  for (;;) {
    pollfd fds[2] = {{quit_read_, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      // No memory to wait with: stops and continues go unanswered from now on, rather than the
      // program ending.
      return;
    }
    if (fds[0].revents != 0) return;
    // The kernel keeps at most one of the two waiting: a continue drops a stop, a stop a continue.
    int signal = 0;
    while (takeSignal(signal)) {
      if (signal == SIGTSTP) {
        terminal_.stopWith(&stopAsByDefault);
      } else {
        terminal_.continued();
      }
    }
  }
}

}  // namespace klarwort
