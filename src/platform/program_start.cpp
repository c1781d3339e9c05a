#include "platform/program_start.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/descriptor_io.h"

extern char** environ;

namespace klarwort {

namespace {

// Ignores SIGINT and SIGQUIT and holds SIGCHLD back for as long as it lives, the way system() does,
// so that a Ctrl+C meant for the started program does not reach this one.
class WaitingSignals {
 public:
  WaitingSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &child, &mask_);
  }
  ~WaitingSignals() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  }
  WaitingSignals(const WaitingSignals&) = delete;
  WaitingSignals& operator=(const WaitingSignals&) = delete;

  /// What the started program gets: the signal mask from before (job control's signals let
  /// through, which only this program holds back), the default action for the two signals unless
  /// the user had them ignored already, and the default action for SIGPIPE, which only this
  /// program ignores.
  void prepare(posix_spawnattr_t& attributes) const {
    sigset_t defaults;
    sigemptyset(&defaults);
    if (interrupt_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (quit_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t mask = mask_;
    sigdelset(&mask, SIGTSTP);
    sigdelset(&mask, SIGCONT);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  sigset_t mask_{};
};

}  // namespace

int SystemProgramStart::run(const std::string& path) {
  if (path.empty()) return ENOENT;
  WaitingSignals signals;
  posix_spawnattr_t attributes;
  if (const int failure = posix_spawnattr_init(&attributes); failure != 0) return failure;
  signals.prepare(attributes);
  char* const arguments[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  // glibc reports a failed exec here, not as an exit status of the child.
  const int failure = posix_spawn(&child, path.c_str(), nullptr, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) return failure;
  int status = 0;
  retryingOnSignal([&] { return waitpid(child, &status, 0); });
  return 0;
}

}  // namespace klarwort
