// SPDX-License-Identifier: MIT
#include "platform/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/descriptor_io.h"
#include "platform/signals.h"

namespace klarwort {

namespace {

// Taking the terminal: first asks (DECRQM) how autowrap and xterm's metaSendsEscape are set, so
// that both can be given back as found; then autowrap off. The answers come through the reader.
constexpr char kTakeBytes[] = "\x1b[?7$p\x1b[?1036$p\x1b[?7l";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr int kAutowrapMode = 7;
constexpr int kMetaEscapeMode = 1036;
// Alt sends Esc: switched on only where the terminal said the mode is off (elsewhere Alt sends
// Esc already, or the terminal has no such mode), and off again at every give-back.
constexpr std::string_view kMetaEscapeOn = "\x1b[?1036h";
constexpr std::string_view kMetaEscapeOff = "\x1b[?1036l";
// Giving it back, keeping the cursor where it is (setting the region would home it): scroll
// region reset, the terminal's own cursor shape, cursor shown; then autowrap on unless the
// terminal said it was off.
constexpr std::string_view kGiveBackBytes =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8"
    "\x1b[0 q\x1b[?25h";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
// The keyboard protocol that reports every key, releases and modifier keys alone included, with
// the text it yields (flags 1 + 2 + 8 + 16), pushed where the terminal has it, and popped again.
constexpr char kKeyboardProtocolOn[] = "\x1b[>27u";
constexpr std::string_view kKeyboardProtocolOff = "\x1b[<u";
// From a signal, a sequence may have been cut off mid-way: CAN ends it first; and the shell's
// prompt goes on a line of its own.
constexpr std::string_view kCancel = "\x18";
constexpr std::string_view kNewLine = "\r\n";

// What the signal handlers need, set up before they are installed.
volatile sig_atomic_t g_fd = -1;
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_keyboard_protocol = 0;
// What the terminal said when it was taken: autowrap was off; metaSendsEscape was off (and so the
// program switched it on). Read by the handlers on any thread.
std::atomic<bool> g_autowrap_was_off{false};
std::atomic<bool> g_meta_escape_switched_on{false};
// The user's modes in two slots: a new note goes into the slot not in use, then the index flips,
// so a handler on any thread always reads a whole one.
termios g_modes[2];
std::atomic<int> g_modes_in_use{0};
static_assert(std::atomic<int>::is_always_lock_free);
const termios& savedModes() { return g_modes[g_modes_in_use.load()]; }
void saveModes(const termios& modes) {
  const int spare = 1 - g_modes_in_use.load();
  g_modes[spare] = modes;
  g_modes_in_use.store(spare);
}
std::atomic<bool> g_resized{false};
static_assert(std::atomic<bool>::is_always_lock_free);

TerminalSession* g_session = nullptr;
bool g_atexit_registered = false;

// The modes back as they were found, in one write. Async-signal-safe.
void writeGiveBack(int fd, bool from_signal) {
  char bytes[64];
  static_assert(kCancel.size() + kKeyboardProtocolOff.size() + kGiveBackBytes.size() +
                    kAutowrapOn.size() + kMetaEscapeOff.size() + kNewLine.size() <=
                sizeof bytes);
  std::size_t length = 0;
  auto add = [&](std::string_view part) {
    std::memcpy(bytes + length, part.data(), part.size());
    length += part.size();
  };
  if (from_signal) add(kCancel);
  if (g_keyboard_protocol != 0) add(kKeyboardProtocolOff);
  add(kGiveBackBytes);
  if (!g_autowrap_was_off.load()) add(kAutowrapOn);
  if (g_meta_escape_switched_on.load()) add(kMetaEscapeOff);
  if (from_signal) add(kNewLine);
  writeAll(fd, bytes, length);
}

// Async-signal-safe: write() and tcsetattr() only.
void emergencyRestore() {
  if (g_active == 0) return;
  g_active = 0;
  const int saved_errno = errno;
  writeGiveBack(g_fd, true);
  ::tcsetattr(g_fd, TCSANOW, &savedModes());
  errno = saved_errno;
}

void onFatalSignal(int signal) {
  emergencyRestore();
  // The default action is back (see catchTerminalSignals): the signal, delivered again when this
  // handler returns (or the fault, met again), ends the program as it would have without us.
  ::raise(signal);
}

volatile sig_atomic_t g_resize_fd = -1;

// The screen is to be drawn anew (its size changed, or the program was continued): the writer's
// next frame does it, and a waiting main flow is woken to make that frame. Async-signal-safe.
void noticeRedraw() {
  g_resized.store(true);
  const int fd = g_resize_fd;
  if (fd < 0) return;
  const int saved_errno = errno;
  const char notice = TtyReader::kResizeNotice;
  writeAll(fd, &notice, 1);
  errno = saved_errno;
}

void onResize(int) { noticeRedraw(); }

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

void atExit() {
  if (g_session != nullptr) g_session->restore();
}

}  // namespace

TerminalSession::TerminalSession() {
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  take();
}

TerminalSession::~TerminalSession() {
  restore();
  if (fd_ >= 0) ::close(fd_);
}

void TerminalSession::take() {
  if (g_session != nullptr) throw std::logic_error("the terminal is already taken");
  ignoreBrokenPipe();
  if (fd_ >= 0 && (::isatty(fd_) == 0 || ::tcgetattr(fd_, &g_modes[g_modes_in_use.load()]) != 0)) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) return;
  g_session = this;

  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width_ = size.ws_col;
    // The text window needs a row above the function-key line.
    rows_ = size.ws_row < 2 ? 2 : size.ws_row;
  }

  g_fd = fd_;
  g_active = 1;
  catchTerminalSignals(&onFatalSignal, &onResize);
  if (!g_atexit_registered) {
    std::atexit(&atExit);
    g_atexit_registered = true;
  }

  enterRawMode();
  writeAll(fd_, kTakeBytes, sizeof kTakeBytes - 1);
  jobs_ = std::make_unique<JobControl>(static_cast<StoppableTerminal&>(*this));
}

void TerminalSession::enterRawMode() {
  termios& raw = raw_modes_;
  raw = savedModes();
  // No break, parity or CR/LF translation, all 8 bits, no flow control.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
  // The program places everything itself: LF only moves down.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // No echo, no line editing, no signal keys, no literal-next.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed ahead stay for the first prompt.
  ::tcsetattr(fd_, TCSANOW, &raw);
}

bool TerminalSession::isThisTerminal(int fd) const {
  if (fd_ < 0 || ::isatty(fd) == 0) return false;
  // The device behind each descriptor: /dev/tty itself names no particular terminal.
  unsigned ours = 0, theirs = 0;
  if (::ioctl(fd_, TIOCGDEV, &ours) == 0 && ::ioctl(fd, TIOCGDEV, &theirs) == 0) {
    return ours == theirs;
  }
  // A kernel that cannot tell: a terminal on the descriptor is taken to be the controlling one.
  return true;
}

bool TerminalSession::takeResize() { return g_resized.exchange(false); }

void TerminalSession::noticeResizeTo(int fd) { g_resize_fd = fd; }

void TerminalSession::restore() {
  if (fd_ < 0 || restored_) return;
  // From here on a stop is a plain stop and a continue changes nothing.
  jobs_.reset();
  std::lock_guard lock(output_);
  restored_ = true;
  const AllSignalsBlocked blocked;
  if (g_active != 0) {
    g_active = 0;
    writeGiveBack(fd_, false);
    g_keyboard_protocol = 0;
    ::tcsetattr(fd_, TCSANOW, &savedModes());
  }
  restoreTerminalSignals();
  g_resize_fd = -1;
  g_session = nullptr;
}

void TerminalSession::release() {
  if (fd_ < 0) return;
  std::lock_guard lock(output_);
  if (restored_) return;
  giveBack();
  handed_over_ = true;
}

void TerminalSession::retake() {
  if (fd_ < 0) return;
  std::lock_guard lock(output_);
  if (restored_) return;
  handed_over_ = false;
  takeBack();
}

void TerminalSession::giveBack() {
  writeGiveBack(fd_, false);
  g_meta_escape_switched_on = false;
  ::tcsetattr(fd_, TCSANOW, &savedModes());
}

void TerminalSession::takeBack() {
  noteUsersModes();
  // The shell may have changed the other modes too: not known until the terminal answers again.
  g_autowrap_was_off = false;
  enterRawMode();
  writeAll(fd_, kTakeBytes, sizeof kTakeBytes - 1);
  if (g_keyboard_protocol != 0) writeAll(fd_, kKeyboardProtocolOn, sizeof kKeyboardProtocolOn - 1);
}

void TerminalSession::noteUsersModes() {
  // The user may have changed the modes meanwhile: those are the ones to give back.
  termios now{};
  if (::tcgetattr(fd_, &now) == 0) saveModes(now);
}

void TerminalSession::takeBackAsBefore(bool meta_escape) {
  enterRawMode();
  writeAll(fd_, kAutowrapOff.data(), kAutowrapOff.size());
  if (meta_escape) {
    writeAll(fd_, kMetaEscapeOn.data(), kMetaEscapeOn.size());
    g_meta_escape_switched_on = true;
  }
}

void TerminalSession::stopWith(const std::function<void()>& stop) {
  std::lock_guard lock(output_);
  // While a shell has the terminal, it is the shell's to keep: the program just stops.
  const bool ours = !restored_ && !handed_over_;
  if (!ours) {
    stop();
    return;
  }
  given_back_ = true;
  const bool meta_escape = g_meta_escape_switched_on.load();
  giveBack();
  stop();
  // The terminal's other modes are taken to be as they were found before the stop: a shell has
  // no reason to change them, and nothing would wait for the answers to asking again.
  noteUsersModes();
  const tcflag_t input = savedModes().c_iflag;
  takeBackAsBefore(meta_escape);
  // Keys typed while stopped went through modes that may turn Enter into a line feed. Counted
  // only now, in raw mode: the terminal takes each byte in one set of modes, so every byte taken
  // before is counted, and one taken later needs nothing.
  int typed = 0;
  if ((input & ICRNL) != 0 && (input & IGNCR) == 0 && ::ioctl(fd_, FIONREAD, &typed) == 0 &&
      typed > 0) {
    typed_while_given_back_ += static_cast<std::size_t>(typed);
  }
  if (g_keyboard_protocol != 0) writeAll(fd_, kKeyboardProtocolOn, sizeof kKeyboardProtocolOn - 1);
  given_back_ = false;
  noticeRedraw();
}

void TerminalSession::continued() {
  std::lock_guard lock(output_);
  if (restored_ || handed_over_) return;
  termios now{};
  // A terminal that has hung up has nothing to take back.
  if (::tcgetattr(fd_, &now) != 0) return;
  // Modes other than ours were set by whoever had the terminal while the program was stopped
  // (the shell, after a SIGSTOP): those are the user's now.
  if (!sameModes(now, raw_modes_)) saveModes(now);
  takeBackAsBefore(g_meta_escape_switched_on.load());
  if (g_keyboard_protocol != 0) {
    // Nobody popped what the program pushed, or the terminal was reset meanwhile: popping first
    // leaves exactly one entry of the program's either way.
    writeAll(fd_, kKeyboardProtocolOff.data(), kKeyboardProtocolOff.size());
    writeAll(fd_, kKeyboardProtocolOn, sizeof kKeyboardProtocolOn - 1);
  }
  noticeRedraw();
}

void TerminalSession::enableKeyboardProtocol() {
  if (fd_ < 0) return;
  std::lock_guard lock(output_);
  if (restored_ || g_keyboard_protocol != 0) return;
  writeAll(fd_, kKeyboardProtocolOn, sizeof kKeyboardProtocolOn - 1);
  g_keyboard_protocol = 1;
}

void TerminalSession::send(std::string_view bytes) {
  if (fd_ < 0) return;
  std::lock_guard lock(output_);
  writeAll(fd_, bytes.data(), bytes.size());
}

void TerminalSession::noteModes(const std::vector<ModeReport>& reports) {
  if (fd_ < 0) return;
  std::lock_guard lock(output_);
  if (restored_) return;
  for (const ModeReport& report : reports) {
    // 2 reset, 4 permanently reset; 0, a mode the terminal does not know, says nothing.
    if (report.mode == kAutowrapMode && report.value != 0) {
      g_autowrap_was_off = report.value == 2 || report.value == 4;
    }
    if (report.mode == kMetaEscapeMode && report.value == 2 && !g_meta_escape_switched_on) {
      g_meta_escape_switched_on = true;
      writeAll(fd_, kMetaEscapeOn.data(), kMetaEscapeOn.size());
    }
  }
}

}  // namespace klarwort
