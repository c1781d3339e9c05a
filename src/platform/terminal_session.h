// SPDX-License-Identifier: MIT
#pragma once

#include <termios.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/job_control.h"
#include "platform/key_decoder.h"
#include "platform/tty_reader.h"

namespace klarwort {

/// The one place that takes the terminal and gives it back. At start it notes the user's modes,
/// enters raw mode (no signal keys, no flow control, no input or output translation), asks the
/// terminal (DECRQM) how autowrap and Alt's Esc prefix (xterm's metaSendsEscape) are set, and
/// switches autowrap off; once the answers are in (`noteModes`), it lets Alt send Esc where the
/// terminal said it did not. Everything comes back as it was found (modes, scroll region, cursor
/// visible in the terminal's own shape, autowrap on unless the terminal said it was off, the Esc
/// prefix off again where the program switched it on) at `restore`, at destruction, at exit(), on
/// SIGTERM, SIGHUP and SIGQUIT (then the program ends by that signal), and on SIGSEGV, SIGBUS,
/// SIGABRT, SIGILL and SIGFPE (restored, then the program dies of it; the handler has a stack of
/// its own, so a stack overflow is restored too). An ending signal the program was started with
/// ignored stays ignored. The screen's content stays: there is no alternate screen.
///
/// Job control: SIGTSTP gives the terminal back as `release` does and stops the program; when it
/// is continued, the terminal is taken again as `retake` does. A SIGCONT after a stop that could
/// not be caught (SIGSTOP) takes it again too. Either way the screen is then due to be drawn anew,
/// as after a change of size. While a shell has the terminal, a stop leaves it alone. One session
/// per process.
class TerminalSession final : private StoppableTerminal, private HandBackWatch {
 public:
  /// Takes the controlling terminal (/dev/tty), if the process has one.
  TerminalSession();
  /// Gives the terminal back.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool hasTerminal() const { return fd_ >= 0; }
  /// The terminal's file descriptor, -1 without one.
  int fd() const { return fd_; }
  /// The size at start (80 x 25 without a terminal); a resize never changes it.
  int width() const { return width_; }
  int rows() const { return rows_; }
  /// True when `fd` is this terminal (standard output is then not redirected).
  bool isThisTerminal(int fd) const;
  /// True once after each SIGWINCH and each time the terminal was taken again after a stop: the
  /// screen is to be drawn anew.
  bool takeResize();
  /// Each SIGWINCH from now on also writes `TtyReader::kResizeNotice` to `fd` (the reader's pipe,
  /// which wakes its thread); -1 for none. Ends when the terminal is given back.
  void noticeResizeTo(int fd);

  /// Gives the terminal back now; afterwards the session does nothing more.
  void restore();
  /// For a command shell: the user's modes, autowrap on, whole-screen scrolling, the cursor shown
  /// in its own shape at the current output position. Flush the console before.
  void release();
  /// After the shell: notes the modes as they are now for the next hand-over and the end, and
  /// takes the terminal again (raw, autowrap off, the questions asked again).
  void retake();
  /// The terminal's answers to the questions of the start or of `retake`, as the reader got them.
  void noteModes(const std::vector<ModeReport>& reports);
  /// Switches on the keyboard protocol that reports every key with its releases and the modifier
  /// keys alone; for terminals that answered the protocol's query. It is switched off whenever the
  /// terminal is given back, and on again when it is taken back after a shell.
  void enableKeyboardProtocol();
  /// Sends bytes to the terminal as they are (the reader's requests); nothing without one.
  void send(std::string_view bytes);
  /// Held by everything that writes to the terminal, so that the terminal is never given up or
  /// taken in the middle of a frame.
  std::mutex& outputLock() { return output_; }
  /// For the reader: whether the terminal is given back for a stop, and what was typed meanwhile.
  HandBackWatch& handBacks() { return *this; }

 private:
  // StoppableTerminal, on the job-control thread.
  void stopWith(const std::function<void()>& stop) override;
  void continued() override;
  // HandBackWatch, on the reader thread.
  bool givenBack() const override { return given_back_.load(); }
  std::size_t takeTypedWhileGivenBack() override { return typed_while_given_back_.exchange(0); }

  void take();
  void enterRawMode();
  // With the output lock held.
  void giveBack();
  /// After a shell: raw, autowrap off, the terminal asked again how its modes are set.
  void takeBack();
  void noteUsersModes();
  /// After a stop: raw, autowrap off and Alt's Esc prefix on again if `meta_escape`.
  void takeBackAsBefore(bool meta_escape);

  int fd_ = -1;
  std::mutex output_;
  bool restored_ = false;
  bool handed_over_ = false;  // a shell has the terminal
  termios raw_modes_{};
  std::atomic<bool> given_back_{false};
  std::atomic<std::size_t> typed_while_given_back_{0};
  std::unique_ptr<JobControl> jobs_;
  int width_ = 80;
  int rows_ = 25;
};

}  // namespace klarwort
