// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace klarwort {

/// What job control stops and continues: the terminal session.
class StoppableTerminal {
 public:
  virtual ~StoppableTerminal() = default;
  /// SIGTSTP: gives the terminal up as at the end, calls `stop` (which returns once the program
  /// has been continued), then takes the terminal again.
  virtual void stopWith(const std::function<void()>& stop) = 0;
  /// SIGCONT that no SIGTSTP of ours came before (one after a SIGSTOP, which cannot be caught):
  /// takes the terminal again, whatever was done with it meanwhile.
  virtual void continued() = 0;
};

/// Job control as every full-screen program has it: on SIGTSTP the terminal is given up and the
/// program stops; on SIGCONT it takes the terminal again. Both signals are held back on every
/// thread started after this one's construction and taken, in the order the kernel keeps them,
/// by a thread of its own, where it may wait for the main flow to finish writing a frame, so that
/// no frame is cut by the hand-over. A SIGTSTP that the program was started with ignored stays
/// ignored. One per process, made before any other thread is started.
class JobControl {
 public:
  /// Holds the signals back and starts the thread. Throws std::system_error without a thread.
  explicit JobControl(StoppableTerminal& terminal);
  /// Ends the thread (after the work it is doing) and lets the signals through again on the
  /// constructing thread.
  ~JobControl();
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

 private:
  void run();
  void uninstall();
  // The next signal waiting, if there is one.
  bool takeSignal(int& signal);

  StoppableTerminal& terminal_;
  sigset_t signals_{};
  sigset_t previous_mask_{};
  int signal_fd_ = -1;
  int quit_read_ = -1;
  int quit_write_ = -1;
  std::thread thread_;
};

}  // namespace klarwort
