// SPDX-License-Identifier: MIT
// The real speaker, the tone program, driven by a child process (alsa-lib reads its configuration
// once per process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace klarwort {
namespace {

constexpr std::int32_t kDivisors[8] = {1139, 1015, 904, 854, 760, 677, 603, 1139};

/// Runs the tune program with ALSA's configuration replaced by `config`, the capture going to
/// `wav`, and standard output and error into `output`. Returns the wait status.
int runTuneProgram(const std::filesystem::path& config, const std::filesystem::path& wav,
                   const std::filesystem::path& output, const char* mode = nullptr) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    if (!text.starts_with("ALSA_CONFIG_PATH=") && !text.starts_with("AUDIO_CAPTURE_WAV=")) {
      variables.emplace_back(text);
    }
  }
  variables.push_back("ALSA_CONFIG_PATH=" + config.string());
  variables.push_back("AUDIO_CAPTURE_WAV=" + wav.string());
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const std::string program = std::string(KLARWORT_TEST_PROGRAM_DIR) + "/tune_capture";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(mode), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

struct Wav {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t little(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

Wav readWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  Wav wav;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return wav;
  }
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = little(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (body + size > bytes.size()) break;
    if (id == "fmt " && size >= 16) {
      wav.channels = static_cast<std::uint16_t>(little(bytes, body + 2, 2));
      wav.rate = little(bytes, body + 4, 4);
      wav.bits = static_cast<std::uint16_t>(little(bytes, body + 14, 2));
    } else if (id == "data") {
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        wav.samples.push_back(static_cast<std::int16_t>(little(bytes, body + i, 2)));
      }
    }
    at = body + size + size % 2;
  }
  return wav;
}

/// A run of sound or of exact silence, with its frequency counted from the sign changes.
struct Segment {
  bool loud = false;
  std::size_t length = 0;
  double hertz = 0;
};

std::vector<Segment> segments(const Wav& wav) {
  const std::vector<std::int16_t>& s = wav.samples;
  std::vector<Segment> out;
  for (std::size_t i = 0; i < s.size();) {
    const bool loud = s[i] != 0;
    std::size_t j = i;
    std::vector<std::size_t> changes;
    for (; j < s.size() && (s[j] != 0) == loud; ++j) {
      if (j > i && (s[j] > 0) != (s[j - 1] > 0)) changes.push_back(j);
    }
    Segment segment{loud, j - i, 0};
    if (changes.size() > 1) {
      const double seconds = static_cast<double>(changes.back() - changes.front()) / wav.rate;
      segment.hertz = static_cast<double>(changes.size() - 1) / 2 / seconds;
    }
    out.push_back(segment);
    i = j;
  }
  return out;
}

TEST(AlsaSpeaker, CapturedTuneHasEightTonesAtTheirPitchesWithExactTiming) {
  testing::TempDir dir;
  const std::filesystem::path wav_path = dir.path() / "tune.wav";
  const int status =
      runTuneProgram(std::filesystem::path(KLARWORT_SOURCE_DIR) / "tests/alsa-capture.conf",
                     wav_path, dir.path() / "output.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir.read("output.txt"), "");

  const Wav wav = readWav(wav_path);
  ASSERT_EQ(wav.rate, 48000u);
  ASSERT_EQ(wav.channels, 1u);
  ASSERT_EQ(wav.bits, 16u);
  // 584 ticks in all; each entry's end is taken from the ticks since the start, so the tune
  // is not a sample shorter than 584 ticks (rounding note by note would lose ten).
  EXPECT_EQ(wav.samples.size(), 48114u);

  const std::vector<Segment> parts = segments(wav);
  ASSERT_EQ(parts.size(), 16u);
  for (std::size_t note = 0; note < 8; ++note) {
    SCOPED_TRACE(note);
    const Segment& tone = parts[2 * note];
    const Segment& gap = parts[2 * note + 1];
    ASSERT_TRUE(tone.loud);
    ASSERT_FALSE(gap.loud);
    const double expected = 1193180.0 / kDivisors[note];
    EXPECT_NEAR(tone.hertz, expected, expected * 0.005);
    // 64 ticks = 109.85 ms and 9 ticks = 15.45 ms, each within one sample.
    EXPECT_NEAR(tone.length * 1000.0 / wav.rate, 64 * 2048 * 1000.0 / 1193180, 1000.0 / wav.rate);
    EXPECT_NEAR(gap.length * 1000.0 / wav.rate, 9 * 2048 * 1000.0 / 1193180, 1000.0 / wav.rate);
  }
}

TEST(AlsaSpeaker, AfterAStopNothingMoreIsWrittenAndTheNextTuneStartsAfresh) {
  testing::TempDir dir;
  const std::filesystem::path wav_path = dir.path() / "tune.wav";
  const int status =
      runTuneProgram(std::filesystem::path(KLARWORT_SOURCE_DIR) / "tests/alsa-capture.conf",
                     wav_path, dir.path() / "output.txt", "stop");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir.read("output.txt"), "");

  // The capture keeps what was handed on before the stop (C and D with their silences), then the
  // tune of A, which starts at its own tick 0. Samples [S(T), S(T + N)) with S(T) = T * 4915200 /
  // 59659: D runs 73..137 ticks (5273 samples), A's tone 0..64 (5272).
  const Wav wav = readWav(wav_path);
  const std::vector<Segment> parts = segments(wav);
  const std::vector<std::size_t> lengths = {5272, 742, 5273, 741, 5272, 742};
  const std::vector<std::int32_t> divisors = {1139, 0, 1015, 0, 677, 0};
  ASSERT_EQ(parts.size(), lengths.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].length, lengths[i]);
    EXPECT_EQ(parts[i].loud, divisors[i] != 0);
    if (divisors[i] != 0) {
      const double expected = 1193180.0 / divisors[i];
      EXPECT_NEAR(parts[i].hertz, expected, expected * 0.005);
    }
  }
}

TEST(AlsaSpeaker, WithoutADeviceTheTuneIsSilentAndPrintsNothing) {
  // A configuration that does not exist leaves ALSA without a default device, as on a machine
  // with no sound card; alsa-lib would report that on standard error by itself.
  testing::TempDir dir;
  const int status = runTuneProgram(dir.path() / "missing.conf", dir.path() / "tune.wav",
                                    dir.path() / "output.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(dir.read("output.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tune.wav"));
}

}  // namespace
}  // namespace klarwort
