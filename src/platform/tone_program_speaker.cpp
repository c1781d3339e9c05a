// SPDX-License-Identifier: MIT
#include "platform/tone_program_speaker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/descriptor_io.h"

extern char** environ;

namespace klarwort {
namespace {

std::string executableDirectory() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length == sizeof path) return {};
  const std::string executable(path, static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/'));
}

/// Starts the tone program at `path` with `channel` as its standard input, standard output and
/// error on /dev/null, nothing else open, its own process group and the interrupt held back.
bool spawnToneProgram(const std::string& path, int channel, pid_t& child) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_adddup2(&actions, channel, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, kToneInterruptSignal);
  posix_spawnattr_setsigmask(&attributes, &held);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  char* const arguments[] = {const_cast<char*>(path.c_str()), nullptr};
  // glibc reports a failed exec here, so a missing program is seen at once.
  const int failure = posix_spawn(&child, path.c_str(), &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failure == 0;
}

void signalToneProgram(pid_t child) { ::tgkill(child, child, kToneInterruptSignal); }

}  // namespace

ToneProgramSpeaker::ToneProgramSpeaker(std::vector<std::string> programs)
    : programs_(std::move(programs)) {}

ToneProgramSpeaker::~ToneProgramSpeaker() { end(); }

bool ToneProgramSpeaker::ready() {
  if (program_ != Program::kUnstarted) return program_ == Program::kRunning;
  program_ = Program::kGone;
  // Without the wake-up an interrupt could not end a wait at once; better no sound.
  if (!interrupt_.usable()) return false;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  const std::string directory = executableDirectory();
  for (const std::string& program : programs_) {
    pid_t child = -1;
    const std::string path = program.starts_with('/') ? program : directory + '/' + program;
    if (spawnToneProgram(path, ends[1], child)) {
      child_.store(child);
      break;
    }
  }
  ::close(ends[1]);
  channel_ = ends[0];
  if (child_.load() < 0 || ::fcntl(channel_, F_SETFL, O_NONBLOCK) != 0) {
    end();
    return false;
  }
  program_ = Program::kRunning;
  return true;
}

void ToneProgramSpeaker::sound(const SpeakerEntry& entry) {
  if (interrupt_.raised()) {
    dropHeld();
    return;
  }
  if (ready()) request(ToneRequest::kSound, entry);
}

void ToneProgramSpeaker::finish() {
  if (interrupt_.raised()) {
    dropHeld();
    return;
  }
  if (program_ == Program::kRunning) request(ToneRequest::kFinish, {});
}

void ToneProgramSpeaker::interrupt() {
  interrupt_.raise();
  // A tone program started after this load sends its first request after the flag was set, and
  // so sends none.
  if (const pid_t child = child_.load(); child > 0) signalToneProgram(child);
}

void ToneProgramSpeaker::resume() {
  interrupt_.lower();
  drop_sent_ = false;
  if (program_ == Program::kRunning) post({ToneRequest::kResume, ++sequence_, {}}, Room::kNone);
}

bool ToneProgramSpeaker::request(ToneRequest::Kind kind, const SpeakerEntry& entry) {
  const ToneRequest request{kind, ++sequence_, entry};
  // After the start: an interrupt that found no tone program to signal is seen here.
  if (interrupt_.raised() || !post(request, Room::kWait)) return false;
  for (;;) {
    if (!waitFor(POLLIN)) return false;
    ToneAnswer answer = 0;
    const ssize_t got = ::recv(channel_, &answer, sizeof answer, 0);
    if (got == sizeof answer) {
      // Answers to requests an interrupt left waiting are passed over.
      if (answer == request.sequence) return true;
      continue;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    program_ = Program::kGone;
    return false;
  }
}

bool ToneProgramSpeaker::post(const ToneRequest& request, Room room) {
  for (;;) {
    const ssize_t sent =
        retryingOnSignal([&] { return ::send(channel_, &request, sizeof request, MSG_NOSIGNAL); });
    if (sent == sizeof request) return true;
    if (errno == EAGAIN) {
      // Only a tone program that has stopped reading lets its input fill up.
      if (room == Room::kWait && waitFor(POLLOUT)) continue;
      return false;
    }
    program_ = Program::kGone;
    return false;
  }
}

bool ToneProgramSpeaker::waitFor(short events) {
  pollfd fds[2] = {{channel_, events, 0}, {interrupt_.fd(), POLLIN, 0}};
  for (;;) {
    if (interrupt_.raised()) return false;
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if ((fds[1].revents & POLLIN) != 0) return false;  // the caller looks at the flag
    // Answers that came before a hang-up are read first.
    if ((fds[0].revents & events) != 0) return true;
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;
  }
  program_ = Program::kGone;
  return false;
}

void ToneProgramSpeaker::dropHeld() {
  // The tone program has its interrupt, but between two requests nothing looks at it: a finish
  // makes it drop what it has handed on at once.
  if (program_ != Program::kRunning || drop_sent_) return;
  drop_sent_ = true;
  post({ToneRequest::kFinish, ++sequence_, {}}, Room::kNone);
}

void ToneProgramSpeaker::end() {
  const pid_t child = child_.exchange(-1);
  if (child > 0) {
    // A request still being done returns at once; the end of its input then ends the program.
    signalToneProgram(child);
    ::shutdown(channel_, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    bool ended = false;
    while (!ended) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd{channel_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      ToneAnswer answer = 0;
      const ssize_t got = ::recv(channel_, &answer, sizeof answer, 0);
      ended = got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
    }
    if (!ended) ::kill(child, SIGKILL);
    retryingOnSignal([&] { return ::waitpid(child, nullptr, 0); });
  }
  if (channel_ >= 0) ::close(channel_);
  channel_ = -1;
  program_ = Program::kGone;
}

}  // namespace klarwort
