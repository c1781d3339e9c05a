// SPDX-License-Identifier: MIT
#include "support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/cp437.h"
#include "support/process_state.h"

// Runs a program on a pseudo-terminal and plays the terminal in front of it with libvterm.
// Launching forks the program onto the slave side; pump then drains the master into output_, the
// optional mode player and the emulator, whose replies and encoded keys return through send. The
// waits alternate pump with a poll on the master and the child's pidfd, and reap stores the wait
// status that the exit queries require. Screen queries see only output that has been pumped.
extern char** environ;

namespace klarwort::testing {

namespace {

// Takes the reason from errno, so it has to be called before anything else can change that.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Whether two "NAME=value" entries name the same variable; the "=" keeps one name from being
// taken for the start of a longer one.
bool sameName(std::string_view a, std::string_view b) {
  // `TERM=a` and `TERM=b` both shorten to `TERM=` and match, while `TERMINFO=x` shortens to
  // `TERMINFO=` and does not.
  return a.substr(0, a.find('=') + 1) == b.substr(0, b.find('=') + 1);
}

// Copies made by dup2 do not inherit this flag, so the program keeps its standard streams but gets
// neither of the original descriptors.
void setCloseOnExec(int fd) {
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) fail("fcntl");
}

}  // namespace

PtyTerminal::PtyTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
  setCloseOnExec(master_);
  setCloseOnExec(slave_);
  // Non-blocking, so that reading drains what is there and never waits.
  if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) fail("fcntl");
  // Taken before any program can touch the pty: the baseline for checking that modes were given
  // back.
  if (::tcgetattr(slave_, &initial_modes_) != 0) fail("tcgetattr");

  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  // The emulator keeps this pointer for its callbacks, so the object must stay at its address as
  // long as vterm_ lives.
  vterm_output_set_callback(vterm_, &PtyTerminal::outputCallback, this);
  screen_ = vterm_obtain_screen(vterm_);
  callbacks_.settermprop = &PtyTerminal::settermprop;
  callbacks_.bell = &PtyTerminal::bell;
  // Registered before the reset, so that the cursor properties the reset announces reach the
  // members.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
  // The signal goes to the program itself, while reap waits for child_. Under startAsJob these
  // differ: the leader ends once its job has died.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  if (master_ >= 0) ::close(master_);
  ::close(slave_);
  vterm_free(vterm_);
}

std::vector<std::string> PtyTerminal::defaultEnvironment(
    std::initializer_list<std::string> overrides) {
  std::vector<std::string> replacements(overrides);
  // TERM gets a default only when no override names it, so the caller's choice stands.
  if (std::none_of(replacements.begin(), replacements.end(),
                   [](const std::string& entry) { return sameName(entry, "TERM="); })) {
    replacements.insert(replacements.begin(), "TERM=xterm-256color");
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An inherited entry is dropped when a replacement has its name, so the program does not find
    // two values for one variable.
    if (std::none_of(replacements.begin(), replacements.end(), [&](const std::string& replacement) {
          return sameName(*entry, replacement);
        })) {
      environment.emplace_back(*entry);
    }
  }
  environment.insert(environment.end(), replacements.begin(), replacements.end());
  return environment;
}

void PtyTerminal::start(const std::string& path, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment,
                        const std::string& working_directory) {
  launch(path, arguments, environment, working_directory, false);
}

void PtyTerminal::startAsJob(const std::string& path, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment,
                             const std::string& working_directory) {
  launch(path, arguments, environment, working_directory, true);
}

void PtyTerminal::launch(const std::string& path, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         const std::string& working_directory, bool as_job) {
  // One object runs one program: pid_ is not cleared when it ends, so a second start throws.
  if (pid_ > 0) throw std::logic_error("a program was already started");
  // The argument and environment arrays are built before the fork, because allocating is not
  // async-signal-safe. They borrow the strings' storage, which outlives the exec call.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  // Carries the job's pid from the session leader to this process, which cannot learn its
  // grandchild's pid from fork.
  int job_pipe[2] = {-1, -1};
  if (as_job && ::pipe2(job_pipe, O_CLOEXEC) != 0) fail("pipe");
  // child_ is the direct child, the only one waitpid accepts here; pid_ is the program. They are
  // equal except under startAsJob, where child_ is the session leader.
  child_ = ::fork();
  if (child_ < 0) fail("fork");
  if (child_ == 0) {
    // In the child: only async-signal-safe calls until exec.
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    if (as_job) {
      // The second fork lets the program run in a process group of its own below a leader, so that
      // it can be stopped and continued like a shell's job.
      const pid_t job = ::fork();
      if (job < 0) ::_exit(127);
      if (job > 0) {
        // The session leader, as a shell: waits for its job (not for its stops) and ends as it
        // ended. A hang-up of the terminal is not its end; it keeps no side of the pty open, so
        // that closing the master hangs the terminal up.
        ::close(master_);
        ::close(slave_);
        ::signal(SIGHUP, SIG_IGN);
        [[maybe_unused]] const ssize_t told = ::write(job_pipe[1], &job, sizeof job);
        int status = 0;
        while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        // Passing the status on makes the leader's end read like the job's: a job that exits with
        // 3 gives 3 from exitStatus.
        if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
        // The leader is about to die of the job's signal and should not leave a core file for it.
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(WTERMSIG(status), SIG_DFL);
        // A blocked signal would stay pending instead of ending the leader, so the mask is emptied
        // first.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::kill(::getpid(), WTERMSIG(status));
        ::_exit(128 + WTERMSIG(status));
      }
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(slave_, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
    }
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // 126 tells a failed directory change from a failed exec, which gives 127.
    if (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  pid_ = child_;
  if (as_job) {
    ::close(job_pipe[1]);
    pid_t job = -1;
    // Blocks until the leader writes the pid. If its fork fails it exits without writing, and
    // since the write end is closed here too, the read returns 0 instead of hanging.
    const ssize_t got = ::read(job_pipe[0], &job, sizeof job);
    ::close(job_pipe[0]);
    if (got != sizeof job) fail("the job's pid");
    pid_ = job;
  }
  // The parent keeps its slave open, so the pty's modes stay readable after the program ends.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
  if (pidfd_ < 0) fail("pidfd_open");
}

void PtyTerminal::send(std::string_view bytes) {
  // A write may take only part of the bytes, so the rest goes round again. Empty input writes
  // nothing, which lets pump pass on an empty answer.
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      // The master is non-blocking, so a full pty reports EAGAIN; the poll waits, without a time
      // limit, until there is room.
      if (errno == EAGAIN) {
        pollfd out{master_, POLLOUT, 0};
        ::poll(&out, 1, -1);
      }
      continue;
    }
    if (n < 0) fail("write to pty");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyTerminal::sendKey(VTermKey key, VTermModifier modifiers) {
  // libvterm encodes the key according to the modes it has seen in the output pumped so far, and
  // the bytes leave through outputCallback.
  vterm_keyboard_key(vterm_, key, modifiers);
}

void PtyTerminal::sendCharacter(char32_t character, VTermModifier modifiers) {
  vterm_keyboard_unichar(vterm_, character, modifiers);
}

void PtyTerminal::resize(int rows, int columns) {
  // Output already written was meant for the old size, so the emulator takes it in before it
  // changes.
  pump();
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // Setting a new size makes the kernel send SIGWINCH to the foreground process group. The
  // emulator has its new size by then, ready for the redraw.
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

void PtyTerminal::feed(std::string_view bytes) {
  // Reaches the emulator alone: output_ and the played modes do not see these bytes, though the
  // emulator may still send replies to the program.
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void PtyTerminal::outputCallback(const char* bytes, size_t length, void* self) {
  auto* term = static_cast<PtyTerminal*>(self);
  const std::string_view reply(bytes, length);
  // libvterm answers each request in a call of its own: its mode answers give way to the played
  // terminal's.
  if (term->dec_modes_ != nullptr && reply.ends_with("$y")) return;
  term->send(reply);
}

int PtyTerminal::settermprop(VTermProp property, VTermValue* value, void* self) {
  auto* term = static_cast<PtyTerminal*>(self);
  switch (property) {
    case VTERM_PROP_CURSORVISIBLE: term->cursor_visible_ = value->boolean != 0; break;
    case VTERM_PROP_CURSORSHAPE: term->cursor_shape_ = value->number; break;
    case VTERM_PROP_CURSORBLINK: term->cursor_blink_ = value->boolean != 0; break;
    default: break;
  }
  // A result of 1 tells libvterm that the property was accepted.
  return 1;
}

int PtyTerminal::bell(void* self) {
  ++static_cast<PtyTerminal*>(self)->bells_;
  return 1;
}

void PtyTerminal::pump() {
  // After hangUp there is nothing to read, and waits may still call this.
  if (master_ < 0) return;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      if (answers_keyboard_query_ &&
          std::string_view(buffer, n).find("\x1b[?u") != std::string_view::npos) {
        send("\x1b[?0u");
      }
      output_.append(buffer, static_cast<std::size_t>(n));
      // The played terminal's answers go out before the emulator sees the same bytes, so they
      // precede its other replies to this chunk.
      if (dec_modes_ != nullptr) send(dec_modes_->follow(std::string_view(buffer, n)));
      vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // EAGAIN: nothing more now
  }
}

void PtyTerminal::reap(bool block) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(child_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // Without blocking, waitpid returns 0 while the child runs, and status_ stays empty, which means
  // "not ended" everywhere else.
  if (done == child_) status_ = status;
}

bool PtyTerminal::waitFor(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    // Checked after the pump and before the end of the program, so a condition met by its very
    // last output still counts.
    if (condition()) return true;
    if (status_ || pid_ <= 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // After a hang-up (master_ is -1) only the process is watched.
    pollfd fds[2] = {{pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
    // left is cut to whole milliseconds, so one is added: with 2.7 ms to go it is 2 and the poll
    // lasts up to 3, rather than waking just short of the deadline.
    const int ready = ::poll(fds, master_ >= 0 ? 2 : 1, static_cast<int>(left) + 1);
    if (ready < 0 && errno != EINTR) fail("poll");
    // The program's last output is already in the pty when it ends; the next pump reads it.
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) reap(true);
  }
}

bool PtyTerminal::waitUntilWaitingForKeys(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    if (status_ || pid_ <= 0) return false;
    // Asks about the program itself, not the session leader that stands above it under startAsJob.
    if (mainThreadWaits(pid_)) return true;
    if (Clock::now() >= deadline) return false;
    pollfd fds[2] = {{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    // Entering a futex wait makes no descriptor ready, so the poll lasts only 1 ms before the next
    // look.
    const int ready = ::poll(fds, 2, 1);
    if (ready < 0 && errno != EINTR) fail("poll");
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) reap(true);
  }
}

bool PtyTerminal::waitForText(std::string_view utf8, std::chrono::milliseconds timeout) {
  return waitFor(
      [&] {
        // The text must lie within one row; text wrapped onto the next row is not found, nor are
        // blanks at a row's end, which rowText trims.
        for (int row = 1; row <= rows_; ++row) {
          if (rowText(row).find(utf8) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

bool PtyTerminal::waitForExit(std::chrono::milliseconds timeout) {
  // The condition is never true, so this ends only with the program or the timeout. Output is
  // drained meanwhile, so the program cannot block on a full pty.
  waitFor([] { return false; }, timeout);
  return status_.has_value();
}

std::string PtyTerminal::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell cell{};
    // Rows and columns count from 1 here and from 0 in libvterm.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    if (cell.chars[0] == 0xFFFFFFFF) continue;  // the right half of a wide character
    // A cell without a character counts as a blank, so the text after it keeps its column.
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    // Combining characters follow their base character in the same cell.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      appendUtf8(text, cell.chars[i]);
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PtyTerminal::screenText() const {
  std::string rows;
  for (int row = 1; row <= rows_; ++row) rows += rowText(row) + "\n";
  return rows;
}

char32_t PtyTerminal::cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // Gives the base character only, without combining ones; the right half of a wide character
  // comes back as 0xFFFFFFFF.
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

int PtyTerminal::cursorRow() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int PtyTerminal::cursorColumn() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

bool PtyTerminal::stopped() const {
  // The state is the field after the command's name in parentheses: T when stopped by a signal.
  std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
  if (stat == nullptr) return false;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, stat) != nullptr;
  std::fclose(stat);
  // The last parenthesis is the one that counts, because the name may contain some itself: in `12
  // (a) b) T` the state follows the second closing one.
  const char* end = read ? std::strrchr(line, ')') : nullptr;
  return end != nullptr && end[1] == ' ' && end[2] == 'T';
}

bool PtyTerminal::waitForStop(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!stopped()) {
    if (Clock::now() >= deadline) return false;
    // A stop shows in no descriptor: look again soon, reading the output meanwhile.
    pollfd output{master_, POLLIN, 0};
    ::poll(&output, master_ >= 0 ? 1 : 0, 2);
    pump();
  }
  // Collects what the program wrote between the last read and its stop.
  pump();
  return true;
}

void PtyTerminal::setModes(const termios& modes) {
  if (::tcsetattr(slave_, TCSANOW, &modes) != 0) fail("tcsetattr");
}

void PtyTerminal::hangUp() {
  // Output still in the pty would be lost with the master, so it is read first.
  pump();
  ::close(master_);
  // The value -1 makes pump return at once and keeps the destructor from closing the descriptor
  // again.
  master_ = -1;
}

void PtyTerminal::kill(int signal) const {
  // Once the child has been reaped its pid may belong to another process, so no signal is sent.
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

int PtyTerminal::exitStatus() const {
  if (!status_) throw std::logic_error("the program has not ended");
  // -1 stands for an end by signal; terminatingSignal then names it, and gives 0 after a normal
  // exit.
  return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

int PtyTerminal::terminatingSignal() const {
  if (!status_) throw std::logic_error("the program has not ended");
  return WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0;
}

termios PtyTerminal::modes() const {
  termios now{};
  // Works after the program has ended too, because this process holds its own slave descriptor.
  if (::tcgetattr(slave_, &now) != 0) fail("tcgetattr");
  return now;
}

bool PtyTerminal::sameModes(const termios& a, const termios& b) {
  // Compared field by field, since the bytes of a struct may include padding.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace klarwort::testing
