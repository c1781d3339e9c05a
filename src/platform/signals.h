// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>
#include <spawn.h>

namespace klarwort {

// Every signal disposition the program sets is set here:
//
// - SIGPIPE: ignored once the terminal is first taken, for good. A standard output whose reader
//   has gone takes the bytes and drops them, and the conversion goes on to write its file.
// - SIGTERM, SIGHUP, SIGQUIT (ending) and SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE (crashes):
//   while the terminal is taken, a handler that gives it back, once, on a stack of its own; the
//   signal then does what it would have done without us. An ending signal the program was started
//   with ignored (a hang-up under nohup) stays ignored.
// - SIGWINCH: while the terminal is taken, a handler that notes the change of size.
// - SIGINT: while a keyboard reader exists, a handler that makes it a Ctrl+Break.
// - SIGUSR1 in the tone program (klarwort-ton, platform/tone_program.cpp): a handler that
//   interrupts its speaker; it arrives held back from the start and is let through while the tone
//   program waits for a request, and also when klarwort ends.
// - SIGTSTP and SIGCONT keep their actions: while the terminal is taken, job control
//   (platform/job_control.cpp) holds them back and reads them from a signalfd, and lets SIGTSTP
//   through to stop the program with its default action. SIGTSTP ignored at the start stays so.
// - While a started program runs: SIGINT and SIGQUIT ignored, SIGCHLD blocked, the way system()
//   does it, so that a Ctrl+C meant for that program does not reach this one. The started program
//   gets the signal mask from before with job control's signals let through (only this program
//   holds them back), the default action for SIGINT and SIGQUIT unless the user had them ignored,
//   and the default action for SIGPIPE, which only this program ignores.

using SignalHandler = void (*)(int);

void ignoreBrokenPipe();

/// The ending and crash signals to `on_ending`, SIGWINCH to `on_resize`; the dispositions before
/// are kept for `restoreTerminalSignals`. Not while they are caught already.
void catchTerminalSignals(SignalHandler on_ending, SignalHandler on_resize);
/// Puts back what `catchTerminalSignals` found.
void restoreTerminalSignals();

/// A disposition from before the program set its own.
struct SavedDisposition {
  int signal = 0;
  struct sigaction action {};
};
/// SIGINT to `handler`, interrupted calls restarted; returns what was there.
SavedDisposition catchInterrupt(SignalHandler handler);
void restoreDisposition(const SavedDisposition& saved);

/// In the tone program: the interrupt signal to `handler`, interrupted calls restarted.
void catchToneInterrupt(SignalHandler handler);

/// Every signal held back from this thread while it lives; the mask before comes back after.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked();
  ~AllSignalsBlocked();
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

/// The dispositions while a started program runs, for as long as this lives.
class StartedProgramSignals {
 public:
  StartedProgramSignals();
  ~StartedProgramSignals();
  StartedProgramSignals(const StartedProgramSignals&) = delete;
  StartedProgramSignals& operator=(const StartedProgramSignals&) = delete;

  /// What the started program gets.
  void prepare(posix_spawnattr_t& attributes) const;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  sigset_t mask_{};
};

}  // namespace klarwort
