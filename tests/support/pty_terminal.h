// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/dec_modes.h"

namespace klarwort::testing {

/// A program running on a pseudo-terminal whose output is read back through libvterm, for
/// end-to-end tests. Rows and columns are 1-based throughout.
///
///   PtyTerminal term(25, 80);
///   term.start(KLARWORT_TEST_PROGRAM_DIR "/screen_driver", {"arg"});
///   term.send("T41\r");                                     // bytes typed into the program
///   ASSERT_TRUE(term.waitFor([&] { return term.rowText(1) == "A"; }));
///   term.kill(SIGTERM);
///   ASSERT_TRUE(term.waitForExit());
///   EXPECT_EQ(term.terminatingSignal(), SIGTERM);
///
/// Everything the program writes is fed to libvterm; what libvterm answers (cursor reports, device
/// attributes) is written back to the program as input. Nothing waits for a fixed time: the waits
/// poll the pty and the process until their condition holds, the program ends or the deadline
/// passes. Not thread-safe; one object per program run.
class PtyTerminal {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

  /// A terminal of the given size; the pty's modes are those of a fresh pty (cooked, echo).
  PtyTerminal(int rows = 25, int columns = 80);
  /// Kills a program that still runs (SIGKILL) and reaps it.
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  /// The environment of this process with TERM=xterm-256color and each of `overrides`
  /// ("NAME=value") in place of any inherited entry of the same name: the program takes the
  /// first entry of a name, so an inherited one must not stay in front.
  static std::vector<std::string> defaultEnvironment(
      std::initializer_list<std::string> overrides = {});

  /// Starts `path` with `arguments` (argv[1] on) on the pty as its controlling terminal, standard
  /// input, output and error; core dumps are switched off. An empty `working_directory` keeps ours.
  void start(const std::string& path, const std::vector<std::string>& arguments = {},
             const std::vector<std::string>& environment = defaultEnvironment(),
             const std::string& working_directory = {});
  /// The same, started the way a job-control shell starts a job: in a process group of its own,
  /// in the terminal's foreground, below a session leader that waits for it and ends as it ends.
  /// (The kernel drops SIGTSTP for a program that leads its own session.) `pid()` is the
  /// program's.
  void startAsJob(const std::string& path, const std::vector<std::string>& arguments = {},
                  const std::vector<std::string>& environment = defaultEnvironment(),
                  const std::string& working_directory = {});
  /// True while the program is stopped by a signal.
  bool stopped() const;
  /// Until the program is stopped by a signal.
  bool waitForStop(std::chrono::milliseconds timeout = kDefaultTimeout);
  /// Closes the terminal's side of the pty: the program's terminal hangs up. Nothing is read
  /// any more afterwards.
  void hangUp();
  /// Plays a terminal that has the keyboard protocol which reports every key (libvterm has not):
  /// the program's query is answered, before libvterm answers the device attributes behind it.
  void answerKeyboardProtocolQuery() { answers_keyboard_query_ = true; }
  /// Sets the pty's modes, as a shell does while the program is stopped.
  void setModes(const termios& modes);

  /// Types bytes into the program.
  void send(std::string_view bytes);
  /// Types a key or a character the way libvterm encodes it (VTERM_MOD_SHIFT/ALT/CTRL).
  void sendKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  void sendCharacter(char32_t character, VTermModifier modifiers = VTERM_MOD_NONE);
  /// Changes the terminal's size, for libvterm and for the program (which gets SIGWINCH).
  void resize(int rows, int columns);
  /// Feeds bytes to libvterm as if the program had written them (to probe modes afterwards).
  void feed(std::string_view bytes);
  /// Plays a terminal whose DEC private modes are `modes` (which must outlive the program): they
  /// follow the program's output and answer its DECRQM requests in place of libvterm.
  void playDecModes(DecModes& modes) { dec_modes_ = &modes; }

  /// Reads what the program has written until `condition` holds (true), or the program has ended
  /// and all its output is read, or the deadline passes (false). The condition is checked first.
  bool waitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kDefaultTimeout);
  /// Until some row contains `utf8`.
  bool waitForText(std::string_view utf8, std::chrono::milliseconds timeout = kDefaultTimeout);
  /// Until the program has ended and all its output is read; then it is reaped.
  bool waitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  /// Until the program's main thread sleeps in a futex wait, which is where it waits for keys (a
  /// prompt or a key wait); output is read meanwhile. A key wait ends only at a key pressed after
  /// it began, so a test that presses one must first know that the wait is running.
  bool waitUntilWaitingForKeys(std::chrono::milliseconds timeout = kDefaultTimeout);
  /// Reads whatever output is there now, without waiting.
  void pump();

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  /// A row as UTF-8, blanks at its end dropped.
  std::string rowText(int row) const;
  /// Every row, one per line: for a failure message.
  std::string screenText() const;
  /// The character in a cell; an empty cell is a blank (U+0020).
  char32_t cell(int row, int column) const;
  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursor_visible_; }
  /// VTERM_PROP_CURSORSHAPE_BLOCK, _UNDERLINE or _BAR_LEFT.
  int cursorShape() const { return cursor_shape_; }
  bool cursorBlinks() const { return cursor_blink_; }
  int bells() const { return bells_; }
  /// Every byte the program has written so far.
  const std::string& output() const { return output_; }

  pid_t pid() const { return pid_; }
  void kill(int signal) const;
  bool exited() const { return status_.has_value(); }
  /// After the program ended: its exit status, or -1 when a signal ended it.
  int exitStatus() const;
  /// After the program ended: the signal that ended it, or 0.
  int terminatingSignal() const;

  /// The pty's modes now, and as they were before the program started.
  termios modes() const;
  const termios& initialModes() const { return initial_modes_; }
  /// True when both describe the same modes (flags, control characters, speeds).
  static bool sameModes(const termios& a, const termios& b);

  int masterFd() const { return master_; }

 private:
  static void outputCallback(const char* bytes, size_t length, void* self);
  static int settermprop(VTermProp property, VTermValue* value, void* self);
  static int bell(void* self);
  void reap(bool block);
  void launch(const std::string& path, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const std::string& working_directory,
              bool as_job);

  int rows_;
  int columns_;
  int master_ = -1;
  int slave_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  pid_t child_ = -1;  // the program itself, or the session leader above it
  std::optional<int> status_;
  termios initial_modes_{};
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::string output_;
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = true;
  int bells_ = 0;
  DecModes* dec_modes_ = nullptr;
  bool answers_keyboard_query_ = false;
};

}  // namespace klarwort::testing
