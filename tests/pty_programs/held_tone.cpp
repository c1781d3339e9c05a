// SPDX-License-Identifier: MIT
// Stands in for the tone program with a speaker that holds every sound and finish until it is
// interrupted. It writes what it was asked and what ended it, a line each, to the file (a FIFO)
// named by HELD_TONE_LOG, and "end" when its input has ended. With HELD_TONE_HANG set it hangs
// as a tone program stuck in its device would: no interrupt ends a sound.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/tone_program.h"

namespace {

class HeldSpeaker final : public klarwort::Speaker {
 public:
  HeldSpeaker(int log, bool hang) : log_(log), hang_(hang) {}

  void sound(const klarwort::SpeakerEntry& entry) override {
    note("sound " + std::to_string(entry.ticks) + " " + std::to_string(entry.divisor));
    hold();
  }
  void finish() override {
    note("finish");
    hold();
  }
  // From the signal handler: an atomic and a write only.
  void interrupt() override {
    if (hang_) return;
    interrupted_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_, &one, sizeof one);
  }
  void resume() override {
    interrupted_.store(false);
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = read(wake_, &count, sizeof count);
    note("resume");
  }
  void note(std::string line) const {
    line += '\n';
    [[maybe_unused]] const ssize_t ignored = write(log_, line.data(), line.size());
  }

 private:
  void hold() {
    pollfd wake{wake_, POLLIN, 0};
    while (!interrupted_.load()) poll(&wake, 1, -1);
    note("interrupted");
  }

  int log_;
  bool hang_;
  int wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::atomic<bool> interrupted_{false};
};

}  // namespace

int main() {
  const char* log_path = std::getenv("HELD_TONE_LOG");
  const int log = log_path == nullptr ? -1 : open(log_path, O_WRONLY | O_CLOEXEC);
  if (log < 0) return 1;
  HeldSpeaker speaker(log, std::getenv("HELD_TONE_HANG") != nullptr);
  klarwort::serveTones(speaker, STDIN_FILENO);
  speaker.note("end");
  return 0;
}
