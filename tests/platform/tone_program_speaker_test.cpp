// SPDX-License-Identifier: MIT
// The speaker in a program of its own, against stand-ins for the tone program: held_tone, which
// holds every request until it is interrupted and logs what it was asked, and programs that are
// missing or end at once. The real tone program is tested through the captured tune.
#include "platform/tone_program_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace klarwort {
namespace {

const std::string kHeldTone = KLARWORT_TEST_PROGRAM_DIR "/held_tone";

/// held_tone's log, a FIFO read here as its lines come.
class ToneLog {
 public:
  explicit ToneLog(const std::filesystem::path& path) {
    mkfifo(path.c_str(), 0600);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    setenv("HELD_TONE_LOG", path.c_str(), 1);
  }
  ~ToneLog() {
    unsetenv("HELD_TONE_LOG");
    close(fd_);
  }

  /// Everything logged so far, once it ends with `ending` or after 5 s.
  std::string waitFor(const std::string& ending) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!text_.ends_with(ending) && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) > 0) readSome();
    }
    return text_;
  }
  /// Everything logged, once held_tone has ended.
  std::string all() {
    while (readSome()) {
    }
    return text_;
  }

 private:
  bool readSome() {
    char bytes[256];
    const ssize_t got = read(fd_, bytes, sizeof bytes);
    if (got > 0) text_.append(bytes, static_cast<std::size_t>(got));
    return got > 0;
  }

  int fd_ = -1;
  std::string text_;
};

/// Sounds `entry`, which held_tone holds, and interrupts it from another thread once the log
/// ends with `logged`. A sound that the interrupt does not end fails the test.
void soundUntilInterrupted(ToneProgramSpeaker& speaker, ToneLog& log, const SpeakerEntry& entry,
                           const std::string& logged) {
  std::promise<void> returned;
  auto interrupter = std::async(std::launch::async, [&, done = returned.get_future()] {
    log.waitFor(logged);
    speaker.interrupt();
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      std::fprintf(stderr, "the interrupt did not end the sound\n");
      std::abort();
    }
  });
  speaker.sound(entry);
  returned.set_value();
  interrupter.get();
}

bool noChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(ToneProgramSpeaker, AnInterruptEndsAHeldRequestOnBothSidesAndTheToneProgramGoesOn) {
  testing::TempDir dir;
  ToneLog log(dir.path() / "log");
  // The first that starts: a relative path is taken from this test's own directory.
  std::optional<ToneProgramSpeaker> speaker(std::in_place,
                                            std::vector<std::string>{"absent", "held_tone"});
  // The sound waits for its answer until the interrupt; the tone program's sound returns too.
  soundUntilInterrupted(*speaker, log, {64, 1139}, "sound 64 1139\n");
  EXPECT_EQ(log.waitFor("interrupted\n"), "sound 64 1139\ninterrupted\n");
  // Interrupted, the finish returns at once and has the tone program drop what it holds.
  speaker->finish();
  EXPECT_EQ(log.waitFor("finish\ninterrupted\n"),
            "sound 64 1139\ninterrupted\nfinish\ninterrupted\n");
  speaker->resume();
  soundUntilInterrupted(*speaker, log, {9, 0}, "resume\nsound 9 0\n");
  EXPECT_EQ(log.waitFor("interrupted\n"),
            "sound 64 1139\ninterrupted\nfinish\ninterrupted\nresume\nsound 9 0\ninterrupted\n");

  const auto start = std::chrono::steady_clock::now();
  speaker.reset();
  // It ended by itself when its input did, and was reaped.
  EXPECT_LT(std::chrono::steady_clock::now() - start, ToneProgramSpeaker::kEndWait);
  EXPECT_TRUE(log.all().ends_with("interrupted\nend\n"));
  EXPECT_TRUE(noChildLeft());
}

TEST(ToneProgramSpeaker, AnInterruptEndsTheWaitForAHungToneProgramWhichTheEndKills) {
  testing::TempDir dir;
  ToneLog log(dir.path() / "log");
  setenv("HELD_TONE_HANG", "1", 1);
  const auto start = std::chrono::steady_clock::now();
  {
    ToneProgramSpeaker speaker({kHeldTone});
    // It never answers: the interrupt ends the wait here by itself.
    soundUntilInterrupted(speaker, log, {64, 1139}, "sound 64 1139\n");
  }
  const auto ending = std::chrono::steady_clock::now() - start;
  unsetenv("HELD_TONE_HANG");
  EXPECT_GE(ending, ToneProgramSpeaker::kEndWait);
  EXPECT_TRUE(noChildLeft());
  EXPECT_EQ(log.all(), "sound 64 1139\n");
}

TEST(ToneProgramSpeaker, AMissingOrEndingToneProgramLeavesTheSpeakerSilent) {
  testing::TempDir dir;
  const std::filesystem::path not_executable = dir.write("not-executable", "#!/bin/sh\n");
  const struct {
    const char* what;
    std::vector<std::string> programs;
  } kCases[] = {
      {"nothing there", {(dir.path() / "absent").string()}},
      {"not executable", {not_executable.string()}},
      {"ends at once", {"/bin/true"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    {
      ToneProgramSpeaker speaker(c.programs);
      for (int run = 0; run < 2; ++run) {
        speaker.sound({64, 1139});
        speaker.sound({9, 0});
        speaker.finish();
        speaker.interrupt();
        speaker.resume();
      }
    }
    EXPECT_TRUE(noChildLeft());
  }
}

}  // namespace
}  // namespace klarwort
