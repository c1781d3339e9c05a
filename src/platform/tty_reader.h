// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/key_decoder.h"
#include "platform/key_event.h"
#include "platform/signals.h"

namespace klarwort {

/// What the reader must know of a terminal that is given back while the program is stopped.
class HandBackWatch {
 public:
  virtual ~HandBackWatch() = default;
  /// True while the terminal is given back: the reader leaves it unread meanwhile.
  virtual bool givenBack() const = 0;
  /// How many of the bytes to be read next came in while it was given back, in modes that turn
  /// Enter into a line feed; each count is told once.
  virtual std::size_t takeTypedWhileGivenBack() = 0;
};

/// The reader thread on the terminal: reads what the terminal sends, decodes it and hands every
/// key to the sink. SIGINT (from `kill -INT`; raw mode turns Ctrl+C into a byte) arrives as
/// `Key::kBreak` with Ctrl, like Ctrl+Pause. Without a terminal (fd -1) only SIGINT gives keys;
/// so after the terminal hangs up, which the sink hears once through `onKeyboardGone`.
///
/// While it exists it owns the SIGINT handler (one reader at a time); the handler only writes to
/// a pipe, so a SIGINT while the thread is stopped is delivered by the next `start`, on the
/// caller's thread.
/// `start`, `stop` and the requests are for the main flow only. The sink is called on the reader
/// thread, and on the caller's thread from `stop` (a held-back Esc) and from a request made while
/// the thread is stopped.
class TtyReader {
 public:
  using Writer = std::function<void(std::string_view)>;

  /// `fd`: the terminal, already in raw mode (it is not closed here), or -1 for none. `write`
  /// sends requests to the terminal; without it there are no requests.
  TtyReader(int fd, KeySink& sink, Writer write,
            std::chrono::milliseconds escape_timeout = KeyDecoder::kDefaultEscapeTimeout);
  ~TtyReader();

  TtyReader(const TtyReader&) = delete;
  TtyReader& operator=(const TtyReader&) = delete;

  /// Hands on the SIGINTs and size changes that came meanwhile, then starts reading on a new
  /// thread; nothing if it runs. Raises 7 if no thread can be made.
  void start();
  /// Ends the thread and returns once it has ended (at once: it is woken through a pipe). Bytes
  /// the terminal sends afterwards stay unread for whoever reads it next.
  void stop();
  bool running() const { return thread_.joinable(); }

  /// Where a change of the terminal's size is told, one byte `kResizeNotice` written there (from
  /// a signal handler too); the thread hands it on to the sink's `onResize`. Open while the reader
  /// exists; a notice made while the thread is stopped is handed on by the next `start`.
  int resizeNoticeFd() const { return wake_write_; }
  /// Follows the terminal's hand-backs for stops: the keys typed meanwhile arrive as typed (a
  /// line feed among them as the Enter it was). The reader must be woken through the resize
  /// notice when the terminal is taken again.
  void watchHandBacks(HandBackWatch& watch) { watch_ = &watch; }
  static constexpr char kResizeNotice = 'W';

  /// Asks the terminal where the cursor is (`CSI ?6n`, `CSI 6n`, then `CSI c` to close the
  /// window). None if no answer came within `timeout` or the terminal answered only the last
  /// request. Keys that arrive meanwhile go to the sink as usual.
  std::optional<CursorReport> requestCursorReport(std::chrono::milliseconds timeout);

  /// Asks for the keyboard protocol flags (`CSI ?u`, then `CSI c`). None when the terminal does
  /// not speak the protocol (it answered only the device attributes) or did not answer at all.
  std::optional<int> queryKeyboardFlags(std::chrono::milliseconds timeout);

  /// The mode reports (answers to DECRQM, which the terminal session sends) that have come since
  /// the last call, in the order they came. They are kept whenever they come: terminals answer in
  /// order, so after a request above has been answered so is every mode request sent before it.
  std::vector<ModeReport> takeModeReports();

  /// Tells the decoder whether the keyboard protocol is on (it reads a bare `CSI P` by that).
  void setKeyboardProtocol(bool on);

 private:
  struct Answer {
    bool answered = false;  // the device attributes reply came: all before it is answered
    std::optional<CursorReport> cursor;
    std::optional<int> keyboard_flags;
  };

  Answer ask(std::string_view request, bool cursor_report, std::chrono::milliseconds timeout);
  void run();
  // One round of waiting and reading, until `until` at the latest; false once told to stop.
  bool pump(std::optional<KeyDecoder::TimePoint> until);
  // Empties the self-pipe, handing SIGINTs and resizes to the sink; false if a stop was among them.
  bool handOnWakeBytes();
  void deliver(const std::vector<TerminalInput>& inputs);
  // No more reading from the terminal: requests end, and the sink is told.
  void keyboardGone();

  int fd_;
  KeySink& sink_;
  Writer write_;
  int wake_read_ = -1;  // the self-pipe: 'S' stops the thread, 'I' is a SIGINT, 'W' a resize
  int wake_write_ = -1;
  int previous_interrupt_fd_ = -1;
  SavedDisposition previous_interrupt_;
  std::atomic<bool> tty_open_;
  HandBackWatch* watch_ = nullptr;
  std::size_t typed_while_given_back_ = 0;  // still to be read: Enter came as a line feed
  std::thread thread_;

  std::mutex mutex_;  // guards the decoder and the answer
  std::condition_variable answered_;
  KeyDecoder decoder_;
  bool asking_ = false;
  Answer answer_;
  std::vector<ModeReport> mode_reports_;
};

}  // namespace klarwort
