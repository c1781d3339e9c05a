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
/// program stops; on SIGCONT it takes the terminal again. The handlers only note the signal and
/// write one byte to a pipe, which is async-signal-safe; a thread of its own does the work, where
/// it may wait for the main flow to finish writing a frame, so that no frame is cut by the
/// hand-over. A SIGTSTP that the program was started with ignored stays ignored. One per process.
class JobControl {
 public:
  /// Installs the handlers and starts the thread. Throws std::system_error without a thread.
  explicit JobControl(StoppableTerminal& terminal);
  /// Ends the thread (after the work it is doing) and puts the previous handlers back.
  ~JobControl();
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

 private:
  void run();
  void uninstall();

  StoppableTerminal& terminal_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  bool catches_stop_ = false;
  struct sigaction previous_stop_ {};
  struct sigaction previous_continue_ {};
  std::thread thread_;
};

}  // namespace klarwort
