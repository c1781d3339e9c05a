// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include <iterator>

#include "platform/tone_program.h"

namespace klarwort {

namespace {

// Changes signal dispositions and masks and, where the change is temporary, puts the earlier ones
// back. The terminal's handlers go in and out as a set through one static array, whereas SIGINT's
// former disposition is handed to the caller and the two scope objects keep what they replaced in
// members. To start another program, StartedProgramSignals is built first, prepare then fills the
// spawn attributes from what it saved, and the object lives until the wait is over.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE};

// Slots 0 to 2 hold the ending signals, 3 to 7 the crash signals and 8 SIGWINCH. A second catch
// without a restore between would overwrite them with our own handlers.
struct sigaction g_previous[std::size(kEndingSignals) + std::size(kCrashSignals) + 1];

// A stack overflow leaves the crash handler no stack of its own: it runs on this one.
alignas(16) char g_signal_stack[64 * 1024];

}  // namespace

void ignoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

void catchTerminalSignals(SignalHandler on_ending, SignalHandler on_resize) {
  stack_t signal_stack{};
  signal_stack.ss_sp = g_signal_stack;
  signal_stack.ss_size = sizeof g_signal_stack;
  ::sigaltstack(&signal_stack, nullptr);
  std::size_t slot = 0;
  struct sigaction ending {};
  ending.sa_handler = on_ending;
  // The default action is back once the handler runs: the signal, delivered again when it
  // returns (or the fault, met again), ends the program as it would have without us.
  ending.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&ending.sa_mask);
  for (int signal : kEndingSignals) {
    // One the program was started with ignored (a hang-up under nohup) stays ignored.
    ::sigaction(signal, nullptr, &g_previous[slot]);
    // The slot advances for an ignored signal too, so the numbering still matches
    // restoreTerminalSignals.
    if (g_previous[slot++].sa_handler != SIG_IGN) ::sigaction(signal, &ending, nullptr);
  }
  for (int signal : kCrashSignals) ::sigaction(signal, &ending, &g_previous[slot++]);
  struct sigaction resize {};
  resize.sa_handler = on_resize;
  // A resize can arrive in the middle of a blocking read; SA_RESTART lets it go on instead of
  // failing with EINTR.
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, &g_previous[slot]);
}

void restoreTerminalSignals() {
  std::size_t slot = 0;
  for (int signal : kEndingSignals) ::sigaction(signal, &g_previous[slot++], nullptr);
  for (int signal : kCrashSignals) ::sigaction(signal, &g_previous[slot++], nullptr);
  ::sigaction(SIGWINCH, &g_previous[slot], nullptr);
}

SavedDisposition catchInterrupt(SignalHandler handler) {
  SavedDisposition saved{.signal = SIGINT};
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &saved.action);
  return saved;
}

void catchToneInterrupt(SignalHandler handler) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(kToneInterruptSignal, &action, nullptr);
}

void restoreDisposition(const SavedDisposition& saved) {
  ::sigaction(saved.signal, &saved.action, nullptr);
}

AllSignalsBlocked::AllSignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

AllSignalsBlocked::~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

StartedProgramSignals::StartedProgramSignals() {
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

StartedProgramSignals::~StartedProgramSignals() {
  sigaction(SIGINT, &interrupt_, nullptr);
  sigaction(SIGQUIT, &quit_, nullptr);
  pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
}

void StartedProgramSignals::prepare(posix_spawnattr_t& attributes) const {
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, and this process ignores SIGINT by now; unless it
  // was ignored before, the child needs it reset explicitly.
  if (interrupt_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (quit_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Starts from the mask saved before SIGCHLD was blocked, so the child does not inherit that
  // block.
  sigset_t mask = mask_;
  sigdelset(&mask, SIGTSTP);
  sigdelset(&mask, SIGCONT);
  posix_spawnattr_setsigmask(&attributes, &mask);
  // Without these flags posix_spawn disregards the signal set and the mask stored above.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace klarwort
