// SPDX-License-Identifier: MIT
#include "platform/tty_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "platform/descriptor_io.h"
#include "platform/run_time_error.h"
#include "platform/signals.h"

namespace klarwort {
namespace {

constexpr char kStopByte = 'S';
constexpr char kInterruptByte = 'I';
// Sent after every request: terminals answer in order, so its reply closes the window.
constexpr std::string_view kPrimaryDeviceAttributes = "\x1b[c";
// Mode reports kept until they are taken.
constexpr std::size_t kMostModeReports = 16;

// The write end of the self-pipe of the reader that owns SIGINT; read by the handler.
std::atomic<int> interrupt_fd{-1};

extern "C" void onInterrupt(int) {
  const int saved_errno = errno;
  const int fd = interrupt_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const char byte = kInterruptByte;
    writeAll(fd, &byte, 1);
  }
  errno = saved_errno;
}

KeyEvent ctrlBreak() {
  return KeyEvent{.key = Key::kBreak, .modifiers = modifier::kCtrl, .byte = {}};
}

}  // namespace

TtyReader::TtyReader(int fd, KeySink& sink, Writer write, std::chrono::milliseconds escape_timeout)
    : fd_(fd), sink_(sink), write_(std::move(write)), tty_open_(fd >= 0), decoder_(escape_timeout) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) throw RunTimeError(error::kTooManyFiles);
  wake_read_ = pipe_fds[0];
  wake_write_ = pipe_fds[1];
  previous_interrupt_fd_ = interrupt_fd.exchange(wake_write_);
  previous_interrupt_ = catchInterrupt(onInterrupt);
}

TtyReader::~TtyReader() {
  stop();
  restoreDisposition(previous_interrupt_);
  interrupt_fd.store(previous_interrupt_fd_);
  ::close(wake_read_);
  ::close(wake_write_);
}

void TtyReader::start() {
  if (running()) return;
  // A SIGINT or a change of size that came while no thread read reaches the sink before this
  // returns, so that the caller's next look at its notes finds it. A stop left over from a thread
  // that had already ended is spent.
  handOnWakeBytes();
  try {
    thread_ = std::thread(&TtyReader::run, this);
  } catch (const std::system_error&) {
    throw RunTimeError(error::kNoMemory);
  }
}

void TtyReader::stop() {
  if (!running()) return;
  const char byte = kStopByte;
  writeAll(wake_write_, &byte, 1);
  thread_.join();
  // Nobody reads on: what waited for more bytes is decided now (a lone Esc is the Esc key).
  std::vector<TerminalInput> rest;
  {
    std::lock_guard lock(mutex_);
    rest = decoder_.flush();
  }
  deliver(rest);
}

std::optional<CursorReport> TtyReader::requestCursorReport(std::chrono::milliseconds timeout) {
  // The DEC form's reply cannot be mistaken for Shift+F3; not every terminal answers it.
  return ask("\x1b[?6n\x1b[6n", true, timeout).cursor;
}

std::optional<int> TtyReader::queryKeyboardFlags(std::chrono::milliseconds timeout) {
  return ask("\x1b[?u", false, timeout).keyboard_flags;
}

std::vector<ModeReport> TtyReader::takeModeReports() {
  std::lock_guard lock(mutex_);
  return std::exchange(mode_reports_, {});
}

void TtyReader::setKeyboardProtocol(bool on) {
  std::lock_guard lock(mutex_);
  decoder_.setKeyboardProtocol(on);
}

TtyReader::Answer TtyReader::ask(std::string_view request, bool cursor_report,
                                 std::chrono::milliseconds timeout) {
  if (!tty_open_ || !write_) return {};
  const auto deadline = KeyDecoder::Clock::now() + timeout;
  {
    std::lock_guard lock(mutex_);
    asking_ = true;
    answer_ = Answer{};
    decoder_.expectCursorReport(cursor_report);
  }
  // Closes the window however this ends, so that later `CSI 1;m R` are keys again.
  struct CloseWindow {
    TtyReader& reader;
    ~CloseWindow() {
      std::lock_guard lock(reader.mutex_);
      reader.asking_ = false;
      reader.decoder_.expectCursorReport(false);
    }
  } close_window{*this};
  write_(std::string(request) + std::string(kPrimaryDeviceAttributes));
  if (running()) {
    std::unique_lock lock(mutex_);
    answered_.wait_until(lock, deadline, [&] { return answer_.answered || !tty_open_; });
  } else {
    // No thread reads: read here, handing keys on as the thread would.
    while (KeyDecoder::Clock::now() < deadline && tty_open_) {
      {
        std::lock_guard lock(mutex_);
        if (answer_.answered) break;
      }
      pump(deadline);
    }
  }
  std::lock_guard lock(mutex_);
  return answer_;
}

void TtyReader::run() {
  while (pump(std::nullopt)) {
  }
}

bool TtyReader::pump(std::optional<KeyDecoder::TimePoint> until) {
  std::optional<KeyDecoder::TimePoint> wake;
  {
    std::lock_guard lock(mutex_);
    wake = decoder_.deadline();
  }
  if (until && (!wake || *until < *wake)) wake = until;
  int timeout_ms = -1;
  if (wake) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*wake - KeyDecoder::Clock::now());
    timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }
  pollfd fds[2] = {{wake_read_, POLLIN, 0}, {fd_, POLLIN, 0}};
  const bool given_back = watch_ != nullptr && watch_->givenBack();
  const nfds_t count = tty_open_ && !given_back ? 2 : 1;
  if (::poll(fds, count, timeout_ms) < 0) {
    if (errno == EINTR) return true;  // a SIGINT: its byte is in the pipe now
    // The reader cannot wait any more (no memory for the poll): the keyboard is gone, as after a
    // hang-up, rather than the program with it.
    keyboardGone();
    return false;
  }

  const bool keep_going = (fds[0].revents & POLLIN) == 0 || handOnWakeBytes();
  std::vector<TerminalInput> inputs;
  // Given back since the poll began: what is there now may be of the terminal's line editing.
  if (count == 2 && fds[1].revents != 0 && !(watch_ != nullptr && watch_->givenBack())) {
    char bytes[4096];
    const ssize_t length = ::read(fd_, bytes, sizeof bytes);
    if (length > 0) {
      if (watch_ != nullptr) typed_while_given_back_ += watch_->takeTypedWhileGivenBack();
      for (ssize_t i = 0; i < length && typed_while_given_back_ > 0; ++i) {
        --typed_while_given_back_;
        if (bytes[i] == '\n') bytes[i] = '\r';
      }
      std::lock_guard lock(mutex_);
      inputs = decoder_.feed(std::string_view(bytes, length), KeyDecoder::Clock::now());
    } else if (length == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal hung up: from now on there are no keys but SIGINT.
      keyboardGone();
    }
  }
  {
    std::lock_guard lock(mutex_);
    const std::vector<TerminalInput> due = decoder_.expire(KeyDecoder::Clock::now());
    inputs.insert(inputs.end(), due.begin(), due.end());
  }
  deliver(inputs);
  return keep_going;
}

bool TtyReader::handOnWakeBytes() {
  bool keep_going = true;
  char bytes[64];
  ssize_t length;
  while ((length = ::read(wake_read_, bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < length; ++i) {
      if (bytes[i] == kInterruptByte) sink_.onKey(ctrlBreak());
      if (bytes[i] == kStopByte) keep_going = false;
      if (bytes[i] == kResizeNotice) sink_.onResize();
    }
  }
  return keep_going;
}

void TtyReader::keyboardGone() {
  tty_open_ = false;
  {
    std::lock_guard lock(mutex_);
    answered_.notify_all();
  }
  sink_.onKeyboardGone();
}

void TtyReader::deliver(const std::vector<TerminalInput>& inputs) {
  for (const TerminalInput& input : inputs) {
    if (const auto* key = std::get_if<KeyEvent>(&input)) {
      sink_.onKey(*key);
      continue;
    }
    std::lock_guard lock(mutex_);
    if (const auto* mode = std::get_if<ModeReport>(&input)) {
      // The session asks for two modes at a time; a terminal that sends more gets no more room.
      if (mode_reports_.size() < kMostModeReports) mode_reports_.push_back(*mode);
      continue;
    }
    // Any other reply: kept only while a request waits for it.
    if (!asking_) continue;
    if (const auto* cursor = std::get_if<CursorReport>(&input)) {
      if (!answer_.cursor) answer_.cursor = *cursor;
    } else if (const auto* flags = std::get_if<KeyboardFlags>(&input)) {
      answer_.keyboard_flags = flags->flags;
    } else if (!std::get<DeviceAttributes>(input).secondary) {
      answer_.answered = true;
      answered_.notify_all();
    }
  }
}

}  // namespace klarwort
